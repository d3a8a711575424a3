/*
 * Turns the command line into a Command, and settles what was asked for once facts about the input
 * are known. parseArguments() walks the arguments once, fills an Options through the small parsers
 * above it and leaves through usageError() at the first mistake. The functions after it take one
 * wish each, together with the input's sample rate, channel count or format, and return the value
 * to use. Sample rate comes before bit rate, because nearestBitRate() picks its table by the
 * output rate. The only state they share is the constant rate tables, so apart from that order the
 * calls are independent of each other.
 */
#include "Options.h"

#include "SoundFormats.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>

namespace gogo {

namespace {

// Must stay ascending: nearestSampleRate() lets a later entry win a tie, and that gives the higher
// rate only in this order.
constexpr std::array sampleRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// LAME's tables: MPEG-1 at 32/44.1/48 kHz, MPEG-2 at 16/22.05/24 kHz, and MPEG-2.5 at 8/11.025/12 kHz,
// where LAME writes no more than 64 kbit/s although the format would carry 160.
constexpr std::array mpeg1BitRates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Ascending like the other two tables, since nearestBitRate() settles ties by position and
// bitRatesFor() promises that order to its callers.
constexpr std::array mpeg2BitRates{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr std::array mpeg25BitRates{8, 16, 24, 32, 40, 48, 56, 64};

// A bit rate (or a thread count) is a plain decimal number; four digits are more than either needs.
std::optional<int> parseNumber(const std::string& text)
{
    // The length is checked before the conversion, so the value is at most 9999 and atoi() cannot
    // overflow. Accepting digits alone also refuses what atoi() would let through: signs, leading
    // spaces and trailing text such as "128k".
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Leading zeros are harmless: "0128" has four digits and gives 128.
    const int value = std::atoi(text.c_str());
    // Only zero can get here, as "0" or "0000". A caller for which 0 has a meaning must handle it
    // before calling, as --threads does.
    if (value <= 0)
        return std::nullopt;
    return value;
}

// Never returns ChannelMode::Default, so that value in the options means no -m was given, which
// effectiveMode() relies on.
std::optional<ChannelMode> parseMode(const std::string& text)
{
    if (text == "m")
        return ChannelMode::Mono;
    if (text == "s")
        return ChannelMode::Stereo;
    if (text == "j" || text == "f")
        return ChannelMode::JointStereo;
    return std::nullopt;
}

// Starts from a fresh Command, so the options parsed before the mistake are dropped and the caller
// sees only defaults beside the error text.
Command usageError(std::string error)
{
    Command command;
    command.action = Action::Usage;
    command.error = std::move(error);
    return command;
}

} // namespace

// One pass from left to right that stops at the first help or version request or the first
// mistake, so order matters: "-h -x" shows the help, while "-x -h" is a usage error. The number of
// files is checked only after the loop, which lets "-h" work without an input.
Command parseArguments(const std::vector<std::string>& args)
{
    Command command;
    command.action = Action::Encode;
    Options& options = command.options;
    std::vector<std::string> positional;
    // options.bitRate starts at 128, so its value cannot tell whether -b was given. Without this
    // flag, a plain -v would get a floor of 128 kbit/s.
    bool bitRateGiven = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Has to be checked before each args[++i] below, which would otherwise read past the end
        // when an option is the last argument.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--") {
            // Whatever follows is a file, even "-h": a path from a list can never become an option.
            positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
            // Leaves only the loop: the checks on the number of files below still apply to what
            // was just added.
            break;
        }
        if (arg == "-h" || arg == "--help") {
            command.action = Action::Help;
            return command;
        }
        if (arg == "--version") {
            command.action = Action::Version;
            return command;
        }
        if (arg == "--threads") {
            if (!hasValue)
                return usageError("option " + arg + " needs a value");
            // Advancing i here consumes the value, so the loop does not go on to read it as an
            // option or a file.
            const std::string& value = args[++i];
            // 0 asks for the default: every core.
            const auto threads = value == "0" ? std::optional<int>(0) : parseNumber(value);
            // parseNumber() accepts up to 9999, so the upper limit needs its own check. Only the
            // exact text "0" means the default: "00" goes to parseNumber(), which refuses zero,
            // and ends here as an error.
            if (!threads || *threads > 1024)
                return usageError("threads '" + value + "' is not a number from 0 to 1024");
            options.threads = *threads;
        } else if (arg == "--core-pool") {
            // An empty value is refused because an empty corePool already stands for no pool, so
            // the option would be ignored without a word.
            if (!hasValue || args[i + 1].empty())
                return usageError("option " + arg + " needs a value");
            options.corePool = args[++i];
        } else if (arg == "-v") {
            if (!hasValue)
                return usageError("option " + arg + " needs a value");
            const std::string& value = args[++i];
            // Exactly one digit, so "10" and "05" are both refused and the subtraction below gives
            // 0 to 9.
            if (value.size() != 1 || value[0] < '0' || value[0] > '9')
                return usageError("quality '" + value + "' is not one of 0 to 9");
            // Replaces the whole setting, so a repeated -v keeps nothing of the earlier one. The
            // floor stays unset until after the loop, when it is known whether -b was given at
            // all.
            options.vbr = VariableBitRate{value[0] - '0', std::nullopt};
        } else if (arg == "-b" || arg == "-m" || arg == "-o") {
            if (!hasValue)
                return usageError("option " + arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "-b") {
                const auto bitRate = parseNumber(value);
                if (!bitRate)
                    return usageError("bit rate '" + value + "' is not a number of kbit/s");
                // Stored as asked, even if no table holds it: which rates are legal depends on the
                // output sample rate, and that does not follow from the arguments alone.
                // nearestBitRate() does that step.
                options.bitRate = *bitRate;
                bitRateGiven = true;
            } else if (arg == "-m") {
                const auto mode = parseMode(value);
                if (!mode)
                    return usageError("mode '" + value + "' is not one of m, s, j");
                options.mode = *mode;
            } else {
                // Whether the directory exists is not checked here, since parsing does no I/O.
                options.outputDir = value;
            }
        } else if (arg == "-nopsy") {
            options.noPsy = true;
        } else if (arg == "-delete") {
            options.deleteInput = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and counts as a file name. Values cannot be
            // joined to their option: "-b128" matches none of the names above and ends here.
            return usageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }

    if (positional.empty())
        return usageError("no input file");
    // Names the third file, the first one too many. An unquoted path with spaces typically shows
    // up this way.
    if (positional.size() > 2)
        return usageError("too many files: " + positional[2]);
    // -b and -v in either order: with -v, -b is the floor.
    if (options.vbr && bitRateGiven)
        options.vbr->lowestBitRate = options.bitRate;
    options.input = positional[0];
    if (positional.size() == 2)
        options.output = positional[1];
    return command;
}

// Scans the whole table, and "<=" lets the later, higher rate take a tie. For 14000, both 12000
// and 16000 are 2000 away, so 16000 replaces 12000. Input above the table ends at its last entry:
// 96000 gives 48000.
int nearestSampleRate(int inputRate)
{
    int best = sampleRates.front();
    for (const int rate : sampleRates) {
        if (std::abs(rate - inputRate) <= std::abs(best - inputRate))
            best = rate;
    }
    return best;
}

// Each threshold is the lowest sample rate of its MPEG version, so 24000 gets the MPEG-2 table and
// 12000 the MPEG-2.5 one. The rate is not checked for being legal. The span points into constants
// that live as long as the program, so callers may keep it.
std::span<const int> bitRatesFor(int sampleRate)
{
    if (sampleRate >= 32000)
        return mpeg1BitRates;
    if (sampleRate >= 16000)
        return mpeg2BitRates;
    return mpeg25BitRates;
}

// Here the comparison is strict, so the earlier, lower rate keeps a tie: at 44100, 144 is 16 away
// from both 128 and 160 and gives 128. A rate beyond the table is brought to its end: 320 at 8000
// gives 64.
int nearestBitRate(int kbps, int sampleRate)
{
    const auto rates = bitRatesFor(sampleRate);
    int best = rates.front();
    for (const int rate : rates) {
        if (std::abs(rate - kbps) < std::abs(best - kbps))
            best = rate;
    }
    return best;
}

// The result is never ChannelMode::Default, so callers need no case for it.
ChannelMode effectiveMode(ChannelMode asked, int inputChannels)
{
    // Two copies of one channel would only halve the bits each gets; the lame program keeps mono too.
    if (inputChannels == 1)
        return ChannelMode::Mono;
    // An explicit Mono passes through for a stereo input, which is how a mixdown is requested.
    return asked == ChannelMode::Default ? ChannelMode::JointStereo : asked;
}

// An explicit OUTPUT is returned unchanged, with no ".mp3" added. The rest is work on the path's
// text alone: nothing is looked up on disk, and a missing directory goes unnoticed here.
std::string outputPathFor(const Options& options, int inputFormat)
{
    if (options.output)
        return *options.output;
    const std::filesystem::path input(options.input);
    // Only the last path component is handed over, so dots in directory names cannot be mistaken
    // for an extension.
    const std::string name = soundformats::mp3FileName(input.filename().string(), inputFormat);
    // With "music/song.flac" holding FLAC, "-o out" gives "out/song.mp3" and no -o gives
    // "music/song.mp3". A bare "song.flac" has an empty parent path, so the result is the relative
    // "song.mp3".
    const std::filesystem::path dir =
        options.outputDir ? std::filesystem::path(*options.outputDir) : input.parent_path();
    return (dir / name).string();
}

std::string usageText()
{
    return "Usage: gogo [options] INPUT [OUTPUT]\n"
           "Try 'gogo --help' for more information.\n";
}

namespace {

// The formats as libsndfile itself lists them, one a line, with the extensions that name them.
std::string formatList()
{
    std::string list;
    for (const soundformats::SoundFormat& format : soundformats::readableFormats()) {
        std::string line = "  " + format.name;
        // Pads the name to a column of 42 characters so that the extensions line up. Taking the
        // larger of the two sizes keeps resize() from cutting a long name: a line of 47 characters
        // grows to 48 instead of shrinking to 42.
        line.resize(std::max<size_t>(line.size() + 1, 42), ' ');
        for (const std::string& extension : format.extensions)
            line += " ." + extension;
        list += line + "\n";
    }
    return list;
}

} // namespace

// The format list is put together on each call from what the library reports, so the end of the
// text can differ between machines.
std::string helpText()
{
    // A raw string: line breaks and quotes appear as typed, and the text begins right after the
    // opening parenthesis to avoid a blank first line. A closing parenthesis directly followed by
    // a double quote would end it early, so the help text must not contain that pair.
    return R"(Usage: gogo [options] INPUT [OUTPUT]
Encodes a sound file, mono or stereo, in any format the installed libsndfile
reads (listed below: WAV, FLAC, AIFF, Ogg Vorbis and more), into an MP3 with
LAME, at a constant bit rate or (-v) a variable one. Options may stand before
or after INPUT.

  -b KBPS   bit rate in kbit/s: 32 40 48 56 64 80 96 112 128 160 192 224 256 320
            (default 128). A rate the output sample rate cannot carry is
            replaced by the nearest one it can, with a warning. With -v, the
            lowest bit rate a frame may take (as the lame program's -b with -V),
            except in silence; without -b there is no such floor.
  -v Q      variable bit rate at quality Q, 0 (best) to 9 (smallest): what the
            lame program's -V Q writes, with LAME's default VBR method. On music
            it averages about 245 kbit/s at 0, 225 at 1, 190 at 2, 175 at 3,
            165 at 4, 130 at 5, 115 at 6, 100 at 7, 85 at 8 and 65 at 9. As with
            lame, 7 to 9 lower a 44.1 or 48 kHz input's output rate (to 32, 24
            and 22.05 kHz). The tag in the first frame then holds a table of
            contents, so that players seek to the right time.
  -m MODE   m mono (a stereo input is mixed down), s stereo, j joint stereo
            (f means j too); default j. A mono input always stays mono.
  -o DIR    write DIR/NAME.mp3; DIR must exist. NAME is INPUT's file name
            without a final .wav (any letter case) or an extension of the format
            INPUT holds (song.flac gives song.mp3; notes.txt holding a WAV gives
            notes.txt.mp3). Without -o the MP3 goes beside INPUT; an explicit
            OUTPUT wins over both.
  -nopsy    the fastest psycho-acoustic setting: LAME quality 9, which LAME
            describes as "no psychoacoustic model, no noise shaping". LAME 3.100
            encodes the same frames at 9 as at 7, as fast (and takes 8 as 7), so
            9 costs nothing and turns psycho-acoustics off wherever LAME still
            can. Without -nopsy LAME's own default quality (3) is used, as by
            the lame program.
  -delete   delete INPUT, only once the MP3 is complete and in place, and
            only while INPUT is still the file that was encoded
  --threads N
            encode with up to N threads (default, and 0: every core this
            process may use). The input is cut into segments that are encoded
            at the same time and joined only where two encoders, fed the same
            samples, are in the same state, which gives the same file as one
            encoder; 1 encodes from start to end in one
            thread. Short files, files that need resampling, Ogg (Vorbis,
            Opus) and MP3 inputs, whose decoders cannot start at an exact
            sample, and variable bit rates (-v) are encoded in one thread;
            FLAC, ALAC, ADPCM and the other formats go in segments as WAV does.
  --core-pool FIFO
            take further cores while encoding from FIFO, which holds one byte
            per core free (as make's job server does): a thread beyond the N
            of --threads starts for each byte read and writes it back when it
            ends. Bytes there as the encode starts count among the N threads;
            with --threads 1 and none there, the input is cut as for every
            core.
  -h, --help     show this text
  --version      show the versions of gogo, LAME and libsndfile
  --        end of options: what follows is INPUT [OUTPUT], even if it starts
            with "-"

The output sample rate is the MP3 rate nearest the input's (44.1 kHz stays
44.1 kHz), or with -v the one LAME picks for the quality. The first frame
carries LAME's tag, which gives players the exact length; at the lowest
constant bit rates of a sample rate (below 64 kbit/s at 44.1 kHz stereo) a
frame has no room for it, and the MP3 then also plays LAME's encoder delay and
padding, some 50 ms of silence.

Integer samples give the lame program's MP3 byte for byte wherever lame keeps
the input's sample rate. At low bit rates lame resamples (from 44.1 kHz stereo,
32 to 96 kbit/s: to 16 kHz at 32 and 40, 22.05 at 48, 24 at 56 and 64, 32 at 80
and 96) while gogo keeps the input's rate, so there the two files differ.

Float and double
samples keep their level: 1.0 is full scale, and beyond it they clip, as the
same sound stored as integers does. The lame program instead has libsndfile
scale each float file so that its loudest sample becomes 32767/32768 of full
scale: a quiet recording comes out louder, one beyond 1.0 quieter, and a silent
one as a full-scale negative offset. So gogo's MP3 of a float file is lame's
only where the loudest sample is 32767/32768 already; otherwise it differs by
that gain, because a file's level should not depend on how its samples are
stored.

INPUT's tags, as TagLib reads them (FLAC and Ogg comments and pictures, WAV
INFO and ID3 chunks, AIFF ID3 chunks, MP3 ID3 tags; elsewhere what libsndfile
reads), go into an ID3v2.3 tag before the first frame: title, artists, album,
album artist, track and disc with their totals, date, genres, composer,
comment, BPM, compilation, ReplayGain values (TXXX "replaygain_track_gain" and
the like), MusicBrainz identifiers, the front cover, and other pictures up to
1 MB in all (the rest left out with a warning). ID3v2.3 rather than 2.4 because
every player reads it, while some still in use (Windows Media Player, older
Windows Explorer, many car and portable players) show nothing of a 2.4 tag. Its
text is Latin-1 where the text allows, else UTF-16 with a byte order mark, as
2.3 requires (it has no UTF-8). Several values of one field (two artists, two
genres) are all kept, separated by "/" as 2.3 separates them; several comments
become lines of one; a field that holds one value (track, disc, date, BPM)
keeps the first, with a warning. A file without tags gives an MP3 without a
tag. What a tag cannot carry (text in no valid encoding, a track number that is
not a number, a date without a year, more than an ID3v2 tag holds) is left out
with a warning, and the MP3 is written all the same; so it is, without a tag
and with one warning, when TagLib cannot read the file's metadata.

A file cut short (its header declares more sound than it holds, or it stops
before its stream ends) fails as truncated, whatever its format, and -delete
keeps it. So does a file written to, replaced or moved while it is encoded
(its device, inode, size, modification and change times are compared with the
file opened): no MP3 is written of it. INPUT must be a regular file or a link
to one; a FIFO or a device is refused before it is opened. Its sample rate must
lie from 1 kHz to 768 kHz. An existing MP3 this user may not write is not
replaced (the lame program cannot write into it either).

The MP3 is written to a temporary file in its directory and moved into place
only when complete, so a failed or interrupted run leaves no partial MP3, and
an existing file of that name is replaced only on success. Where the file
system has no unnamed temporary files (FUSE, vfat, NFS, CIFS), a run killed
outright (SIGKILL) leaves its hidden ".NAME.gogo-XXXXXX" behind; the next run
that needs a named temporary file in that directory removes it: only a file of
that name, this user's, held by no running gogo and still starting with the
mark gogo writes there until the MP3 is complete, never a file a person made.

Standard error carries a warning or an error as one line starting with
"gogo: "; while encoding, one line "progress N%" for each N from 1 to 100, in
order; and, once the MP3 is in place, the line "wrote PATH".

Exit status: 0 the MP3 is complete; 1 failure (the line before says why; INPUT
is never deleted then); 2 usage error.

Formats this libsndfile reads, and the extensions that name them:
)" + formatList();
}

} // namespace gogo
