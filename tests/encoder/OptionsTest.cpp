// The encoder's command line: parsing, the choices that follow from it, and the exit statuses of the
// real program for command lines it must refuse.
#include "Options.h"
#include "EncoderTestSupport.h"
#include "core/EncoderCommand.h"

#include <gtest/gtest.h>

using gogo::ChannelMode;
using gogo::Options;

namespace {

// Starts from default Options, so each case states only what its arguments change and expects the
// rest at its default.
Options inputOnly(std::string input)
{
    Options options;
    options.input = std::move(input);
    return options;
}

// One accepted command line: the arguments without the program's name, and the whole Options they
// must give.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    Options expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Works on its own copy and returns it, so that an expected value can be built inside the argument
// list of testing::Values. The plain function pointer takes only lambdas without captures, so the
// values must be written out in the lambda.
Options with(Options options, void (*change)(Options&))
{
    change(options);
    return options;
}

class ParseArguments : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArguments, GivesTheOptions)
{
    const gogo::Command command = gogo::parseArguments(GetParam().args);
    // A refused command line stops the test here with the parser's message, since comparing its
    // options would only hide the reason.
    ASSERT_EQ(command.action, gogo::Action::Encode) << command.error;
    EXPECT_EQ(command.options, GetParam().expected);
}

// The lambda at the end makes each case's name part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Encoder, ParseArguments,
    testing::Values(ParseCase{"InputAlone", {"/w/a.wav"}, inputOnly("/w/a.wav")},
                    ParseCase{"OptionsAfterInputAndOutput",
                              {"/w/a.wav", "/m/b.mp3", "-m", "s", "-b", "64"},
                              with(inputOnly("/w/a.wav"),
                                   [](Options& o) {
                                       // The first bare word is the input and the second the
                                       // output. Options may still follow both.
                                       o.output = "/m/b.mp3";
                                       o.mode = ChannelMode::Stereo;
                                       o.bitRate = 64;
                                   })},
                    ParseCase{"LaterOptionWins",
                              {"-b", "64", "-m", "m", "a.wav", "-b", "256", "-m", "f"},
                              with(inputOnly("a.wav"),
                                   [](Options& o) {
                                       // Both later values replace the earlier ones, 64 by 256 and
                                       // m by f; the letter f gives JointStereo.
                                       o.bitRate = 256;
                                       o.mode = ChannelMode::JointStereo;
                                   })},
                    // A value is taken as it stands, even when it looks like an option.
                    ParseCase{"DirectoryLikeAnOption",
                              {"-o", "-nopsy", "a.wav"},
                              with(inputOnly("a.wav"), [](Options& o) { o.outputDir = "-nopsy"; })},
                    ParseCase{"EmptyDirectoryIsGiven",
                              {"-o", "", "a.wav"},
                              with(inputOnly("a.wav"), [](Options& o) { o.outputDir = ""; })},
                    ParseCase{"UnlistedBitRateKeptForLater",
                              {"-b", "100", "a.wav"},
                              with(inputOnly("a.wav"), [](Options& o) { o.bitRate = 100; })},
                    ParseCase{"VariableBitRate",
                              {"-v", "0", "a.wav"},
                              with(inputOnly("a.wav"),
                                   [](Options& o) {
                                       // Quality 0 is a real setting, so it is the presence of
                                       // vbr, not a value other than 0, that says -v was given.
                                       // The empty second member means that no lowest rate was
                                       // asked for.
                                       o.vbr = gogo::VariableBitRate{0, {}};
                                   })},
                    // Beside -v, -b is the lowest rate, before or after it.
                    ParseCase{"LowestBitRateAfter",
                              {"-v", "9", "-b", "64", "a.wav"},
                              with(inputOnly("a.wav"),
                                   [](Options& o) {
                                       // With -v the value of -b is expected in both places: in
                                       // bitRate as without -v, and as the lowest rate inside vbr.
                                       o.bitRate = 64;
                                       o.vbr = gogo::VariableBitRate{9, 64};
                                   })},
                    ParseCase{"LowestBitRateBefore",
                              {"-b", "128", "-v", "3", "-v", "2", "a.wav"},
                              with(inputOnly("a.wav"),
                                   [](Options& o) {
                                       // The second -v replaces quality 3 by 2 but must not lose
                                       // the lowest rate, which came from a -b before either of
                                       // them.
                                       o.bitRate = 128;
                                       o.vbr = gogo::VariableBitRate{2, 128};
                                   })},
                    ParseCase{"DashAloneIsAFile", {"-"}, inputOnly("-")},
                    // 0 threads is the default, every core, as the options say.
                    ParseCase{"ThreadsZeroIsEveryCore", {"--threads", "0", "a.wav"}, inputOnly("a.wav")},
                    ParseCase{"ThreadsCount",
                              {"--threads", "7", "a.wav"},
                              with(inputOnly("a.wav"), [](Options& o) { o.threads = 7; })},
                    ParseCase{"CorePool",
                              {"--threads", "2", "--core-pool", "/run/cores", "a.wav"},
                              with(inputOnly("a.wav"),
                                   [](Options& o) {
                                       o.threads = 2;
                                       o.corePool = "/run/cores";
                                   })},
                    // After "--" nothing is an option, however it looks.
                    ParseCase{"EndOfOptionsThenOptionLikeFiles",
                              {"-b", "64", "--", "-h", "--version"},
                              with(inputOnly("-h"),
                                   [](Options& o) {
                                       // The first word after "--" becomes the input and the
                                       // second the output, so "-h" and "--version" neither show
                                       // anything nor end the parse.
                                       o.bitRate = 64;
                                       o.output = "--version";
                                   })},
                    ParseCase{"EndOfOptionsThenDelete", {"--", "-delete"}, inputOnly("-delete")},
                    ParseCase{"EndOfOptionsTwice", {"--", "--"}, inputOnly("--")},
                    ParseCase{"OptionsBeforeInputAndEndOfOptions",
                              {"a.wav", "-m", "s", "--", "-o"},
                              with(inputOnly("a.wav"),
                                   [](Options& o) {
                                       // The input was already taken before "--", so the word
                                       // after it is the output. Read as an option, "-o" would
                                       // fail for want of a value.
                                       o.mode = ChannelMode::Stereo;
                                       o.output = "-o";
                                   })}),
    [](const auto& p) { return std::string(p.param.name); });

// One refused command line. Where the expected text has quotes, as in "'0'", it pins the whole
// value: a message about '10' would not match it.
struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    const char* error; // part of the message
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedArguments : public testing::TestWithParam<RefusedCase> {};

// Both checks are EXPECT, so a wrong action still gets its message checked and printed.
TEST_P(RefusedArguments, AreAUsageError)
{
    const gogo::Command command = gogo::parseArguments(GetParam().args);
    EXPECT_EQ(command.action, gogo::Action::Usage);
    EXPECT_NE(command.error.find(GetParam().error), std::string::npos) << command.error;
}

// The parser judges only the form of a bit rate: 0, -128 and 128k are refused here, while 100,
// which is no MP3 rate, is accepted above and left to nearestBitRate, which makes it 96 at 44100
// Hz. A word after an option that needs a value is that value, so "-b -128" is a bad rate and not
// an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Encoder, RefusedArguments,
    testing::Values(RefusedCase{"NoInput", {"-b", "128"}, "no input"},
                    RefusedCase{"UnknownOption", {"-q", "a.wav"}, "-q"},
                    RefusedCase{"BitRateMissing", {"a.wav", "-b"}, "-b"},
                    RefusedCase{"ModeMissing", {"a.wav", "-m"}, "-m"},
                    RefusedCase{"DirectoryMissing", {"a.wav", "-o"}, "-o"},
                    RefusedCase{"CorePoolMissing", {"a.wav", "--core-pool"}, "--core-pool"},
                    RefusedCase{"BitRateNotANumber", {"-b", "fast", "a.wav"}, "fast"},
                    RefusedCase{"BitRateZero", {"-b", "0", "a.wav"}, "'0'"},
                    RefusedCase{"BitRateNegative", {"-b", "-128", "a.wav"}, "-128"},
                    RefusedCase{"BitRateTrailingText", {"-b", "128k", "a.wav"}, "128k"},
                    RefusedCase{"UnknownMode", {"-m", "x", "a.wav"}, "'x'"},
                    RefusedCase{"QualityMissing", {"a.wav", "-v"}, "-v"},
                    RefusedCase{"QualityTen", {"-v", "10", "a.wav"}, "'10'"},
                    RefusedCase{"QualityNegative", {"-v", "-1", "a.wav"}, "'-1'"},
                    RefusedCase{"QualityFraction", {"-v", "2.5", "a.wav"}, "'2.5'"},
                    RefusedCase{"ThreeFiles", {"a.wav", "b.mp3", "c"}, "c"},
                    RefusedCase{"ThreeFilesPastEndOfOptions", {"a.wav", "--", "-b", "-c"}, "-c"},
                    RefusedCase{"NothingPastEndOfOptions", {"--"}, "no input"}),
    [](const auto& p) { return std::string(p.param.name); });

// The parse ends at the first argument that decides the outcome. In the first line -q is met
// before -h, so help is not given; in the second, 7 is a well-formed rate, so nothing stands in
// the way of --help; in the third, --version is enough without looking at the file.
TEST(EncoderArguments, HelpAndVersionEndTheParse)
{
    EXPECT_EQ(gogo::parseArguments({"-q", "-h"}).action, gogo::Action::Usage); // first problem wins
    EXPECT_EQ(gogo::parseArguments({"a.wav", "-b", "7", "--help"}).action, gogo::Action::Help);
    EXPECT_EQ(gogo::parseArguments({"--version", "a.wav"}).action, gogo::Action::Version);
}

// Every argument vector Tarnwick builds for the encoder, from its own builder: each option present or
// not, every bit rate, quality and mode of the options tab, directories with spaces, then the path.
TEST(EncoderArguments, TakesEveryCommandLineTarnwickBuilds)
{
    // 0 stands for no -b at all. With 11 qualities, 15 rates, 4 modes, 4 directories and 4 flag
    // values the loops try 10,560 command lines.
    const int bitRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    // The letter 0 stands for no -m, which must leave the mode at Default.
    const std::pair<char, ChannelMode> modes[] = {{0, ChannelMode::Default},
                                                  {'m', ChannelMode::Mono},
                                                  {'s', ChannelMode::Stereo},
                                                  {'j', ChannelMode::JointStereo}};
    // The empty string means no -o. A single space is a directory like the others and must come
    // through as an argument of its own.
    const char* dirs[] = {"", "/home/u/mp3", "/home/u/My Music", " "};
    const std::string path = "/home/u/wav/Track 01.wav";
    for (const int quality : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        for (const int bitRate : bitRates) {
            for (const auto& [modeLetter, mode] : modes) {
                for (const char* dir : dirs) {
                    // Two bits give the four combinations of the two switches: 1 is disablePsycho,
                    // 2 is deleteWave, 3 is both.
                    for (const int flags : {0, 1, 2, 3}) {
                        // A fresh value for each combination, so that no setting of the one before
                        // can leak into it.
                        EncoderOptions tab;
                        tab.quality = quality;
                        tab.bitRate = bitRate;
                        tab.mode = modeLetter;
                        tab.outputDir = dir;
                        tab.disablePsycho = flags & 1;
                        tab.deleteWave = flags & 2;
                        const std::vector<std::string> args = CommandArguments(OptionArguments(tab), path);

                        // The expected options are worked out from the loop variables and not from
                        // the arguments, so a mistake in the builder shows as well as one in the
                        // parser.
                        Options expected = inputOnly(path);
                        if (bitRate)
                            expected.bitRate = bitRate;
                        // The test is >= 0 because -1 means no -v while 0 is a quality. Quality 4
                        // with rate 128 expects bitRate 128 and vbr {4, 128}; with rate 0 it
                        // expects the default bitRate and vbr {4, nullopt}.
                        if (quality >= 0)
                            expected.vbr = gogo::VariableBitRate{quality, bitRate ? std::optional(bitRate)
                                                                                  : std::nullopt};
                        expected.mode = mode;
                        if (*dir)
                            expected.outputDir = dir;
                        expected.noPsy = tab.disablePsycho;
                        expected.deleteInput = tab.deleteWave;
                        const gogo::Command command = gogo::parseArguments(args);
                        // ASSERT ends the test at the first bad combination and prints its
                        // arguments; EXPECT could repeat one mistake thousands of times.
                        ASSERT_EQ(command.action, gogo::Action::Encode) << testing::PrintToString(args);
                        ASSERT_EQ(command.options, expected) << testing::PrintToString(args);
                    }
                }
            }
        }
}

// Nearest is by distance in Hz: 37800 is 5800 from 32000 and 6300 from 44100, so it goes down.
// 14000 lies 2000 from both 12000 and 16000, and such a tie goes up. Inputs beyond either end take
// the end, 8000 or 48000.
TEST(EncoderChoices, SampleRateIsTheNearestMp3Rate)
{
    const std::pair<int, int> cases[] = {{44100, 44100}, {48000, 48000},  {8000, 8000},   {11025, 11025},
                                         {96000, 48000}, {192000, 48000}, {37800, 32000}, {46000, 44100},
                                         {5000, 8000},   {1, 8000},       {14000, 16000}, {23000, 22050}};
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(gogo::nearestSampleRate(input), expected) << input;
}

// The rates to choose from depend on the sample rate: 320 stays at 48000 Hz but becomes 160 at
// 22050 and 64 at 11025. 100 at 44100 Hz is 4 from 96 and 12 from 112. 36 lies 4 from both 32 and
// 40, and here a tie goes down, unlike the tie between sample rates.
TEST(EncoderChoices, BitRateIsTheNearestTheSampleRateCarries)
{
    struct Case {
        int kbps, rate, expected;
    };
    const Case cases[] = {
        {128, 44100, 128}, {320, 48000, 320}, {32, 32000, 32},   {8, 44100, 32},    {1000, 44100, 320},
        {100, 44100, 96},  {36, 44100, 32},   {320, 22050, 160}, {144, 24000, 144}, {192, 16000, 160},
        {128, 8000, 64},   {128, 12000, 64},  {8, 11025, 8},     {320, 11025, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gogo::nearestBitRate(c.kbps, c.rate), c.expected) << c.kbps << " kbit/s at " << c.rate;
}

// One input channel gives Mono whatever was asked. With two channels the asked mode stands, Mono
// included, and only Default turns into JointStereo.
TEST(EncoderChoices, ModeFollowsTheInputUnlessAsked)
{
    EXPECT_EQ(gogo::effectiveMode(ChannelMode::Default, 1), ChannelMode::Mono);
    EXPECT_EQ(gogo::effectiveMode(ChannelMode::Default, 2), ChannelMode::JointStereo);
    EXPECT_EQ(gogo::effectiveMode(ChannelMode::Stereo, 1), ChannelMode::Mono);
    EXPECT_EQ(gogo::effectiveMode(ChannelMode::JointStereo, 1), ChannelMode::Mono);
    EXPECT_EQ(gogo::effectiveMode(ChannelMode::Stereo, 2), ChannelMode::Stereo);
    EXPECT_EQ(gogo::effectiveMode(ChannelMode::Mono, 2), ChannelMode::Mono);
}

// An output given on the command line is used as it stands, even without an extension and even
// beside -o. Otherwise the name comes from the input, placed in the -o directory or beside the
// input.
TEST(EncoderChoices, OutputPath)
{
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    // One final ".wav" in any case is replaced, so x.wav.wav gives x.wav.mp3. ".wave" is not that
    // extension, and a file called just ".wav" has no stem before it, so both keep their name and
    // gain ".mp3". A directory ending in a slash gets no second one.
    const Case cases[] = {
        {{"/w/song.wav"}, "/w/song.mp3"},
        {{"/w/SONG.WAV"}, "/w/SONG.mp3"},
        {{"/w/Song.Wav"}, "/w/Song.mp3"},
        {{"/w/a.b.wav"}, "/w/a.b.mp3"},
        {{"/w/take.wave"}, "/w/take.wave.mp3"},
        {{"/w/noext"}, "/w/noext.mp3"},
        {{"/w/.wav"}, "/w/.wav.mp3"},
        {{"/w/x.wav.wav"}, "/w/x.wav.mp3"},
        {{"song.wav"}, "song.mp3"},
        {{"-o", "/m", "/w/Track 01.wav"}, "/m/Track 01.mp3"},
        {{"-o", "/m/", "/w/t.wav"}, "/m/t.mp3"},
        {{"-o", "rel", "/w/t.wav"}, "rel/t.mp3"},
        {{"-o", "/m", "/w/t.wav", "/x/given.mp3"}, "/x/given.mp3"},
        {{"/w/t.wav", "given"}, "given"},
    };
    for (const auto& c : cases) {
        const gogo::Command command = gogo::parseArguments(c.args);
        ASSERT_EQ(command.action, gogo::Action::Encode);
        EXPECT_EQ(gogo::outputPathFor(command.options, SF_FORMAT_WAV | SF_FORMAT_PCM_16), c.expected)
            << testing::PrintToString(c.args);
    }
}

// The exit status is what Tarnwick reads: 2 for a command line gogo cannot take, before it opens anything.
TEST(EncoderProgram, ExitStatusForHelpVersionAndUsage)
{
    // The texts in out and err are parts to look for. An empty one is found in any output, so it
    // asserts nothing by itself; the checks on the status at the end of the loop require the other
    // stream to be empty.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    };
    // The files named do not exist, so status 2 with a message about the option shows that the
    // command line was judged before the file was tried. Trying it would give status 1, as the
    // last case does.
    const Case cases[] = {
        {{"-h"}, 0, "progress N%", ""},
        {{"--help"}, 0, "Exit status", ""},
        {{"--version"}, 0, "LAME", ""},
        {{}, 2, "", "Usage: gogo"},
        {{"-x", "/nonexistent/a.wav"}, 2, "", "unknown option -x"},
        {{"/nonexistent/a.wav", "-b"}, 2, "", "option -b needs a value"},
        {{"-m", "q", "/nonexistent/a.wav"}, 2, "", "mode 'q'"},
        // A file called "-h" is opened, not obeyed.
        {{"--", "-h"}, 1, "", "gogo: -h: cannot open: No such file"},
    };
    for (const auto& c : cases) {
        const gogotest::RunResult result = gogotest::runGogo(c.args);
        EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.args) << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // A successful run says nothing on stderr, and a failed one nothing on stdout.
        if (c.status == 0)
            EXPECT_EQ(result.err, "");
        else
            EXPECT_EQ(result.out, "");
    }
}

} // namespace
