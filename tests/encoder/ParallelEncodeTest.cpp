// Segment-parallel encodes against serial ones of the same input, on recorded music and made signals:
// the same file byte for byte, whatever the settings, the threads and the material.
#include "CpuBudget.h"
#include "EncoderTestSupport.h"
#include "LameTag.h"
#include "Mp3Frame.h"
#include "Options.h"
#include "SegmentRun.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this. The progress test copies it for the gogo it
// spawns itself.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Something for LAME's analysis to work on: a seeded series of tones, decaying noise bursts, clicks,
// silence and sweeps, in sections of 0.3 to 1 s. Dense: a new loud cluster of partials in noise every
// 0.2 s, where late-started encoders take longest to become the serial one.
sf_count_t writeSignal(const std::string& path, int rate, int channels, double seconds, unsigned seed,
                       bool dense = false, const char* title = nullptr,
                       int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Throws where a test would ASSERT, because GoogleTest's fatal assertions can only be used in
    // functions that return void.
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    if (title)
        sf_set_string(file, SF_STR_TITLE, title);
    // The seed fixes the material, so the serial and parallel encodes of a failing case can be
    // repeated on the same input.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The product is cut to whole frames, and rounding could make it one too few. Callers that
    // need an exact count therefore ask for a tenth of a frame more: 1.1 / 44100 s gives 1 frame.
    const sf_count_t total = sf_count_t(seconds * rate);
    std::vector<float> block;
    // Each turn writes one section, and the last is shortened to what is left. Dense sections at
    // 44100 Hz are 8820 frames each.
    for (sf_count_t at = 0; at < total;) {
        const sf_count_t length =
            std::min(total - at, sf_count_t(dense ? 0.2 * rate : (0.3 + 0.7 * unit(random)) * rate));
        // Kind 5 is reached only through dense, since the remainder gives 0 to 4.
        const int kind = dense ? 5 : int(random() % 5);
        // Twelve pairs of frequency, 60 to 12060 Hz, and amplitude, 0.01 to 0.08. At low sample
        // rates the partials above half the rate fold back into the range below it.
        double partials[12][2];
        for (auto& partial : partials)
            partial[0] = 60 + 12000 * unit(random), partial[1] = 0.01 + 0.07 * unit(random);
        // Spread evenly over six octaves, from 80 up to 5120 Hz.
        const double f = 80.0 * std::pow(2.0, 6.0 * unit(random));
        const double level = 0.1 + 0.6 * unit(random);
        block.assign(size_t(length * channels), 0.0f);
        for (sf_count_t i = 0; i < length; ++i) {
            const double t = double(i) / rate;
            for (int c = 0; c < channels; ++c) {
                double v = 0;
                switch (kind) {
                case 0: // a chord
                    // The two sines add up to at most 1 + 0.3, so dividing by 1.3 keeps the peak
                    // within level. The second channel has its first tone at 1.5 times the
                    // frequency, so that the channels differ.
                    v = level *
                        (std::sin(2 * std::numbers::pi * f * (1 + 0.5 * c) * t) +
                         0.3 * std::sin(2 * std::numbers::pi * f * 2.52 * t)) /
                        1.3;
                    break;
                case 1: // noise bursts
                    // The remainder restarts the decay every quarter of a second, by when the
                    // burst has fallen to exp(-3), about a twentieth.
                    v = level * (2 * unit(random) - 1) * std::exp(-12.0 * std::fmod(t, 0.25));
                    break;
                case 2: // clicks on silence
                    // A click of 20 frames every seventh of a second, at 44100 Hz every 6300
                    // frames. The second channel is the first one negated, so the two cancel in
                    // their sum and all of the click is in their difference.
                    v = (i % (rate / 7) < 20) ? level * (c ? -1 : 1) : 0.0;
                    break;
                case 3: // silence
                    break;
                case 5:
                    // The second channel runs 0.3 percent higher, so the phase between the
                    // channels keeps drifting.
                    for (const auto& partial : partials)
                        v += partial[1] * std::sin(2 * std::numbers::pi * partial[0] * (1 + 0.003 * c) * t);
                    // At most 12 × 0.08 from the partials and 0.15 from the noise make 1.11, which
                    // a level below 0.7 brings under 0.78, so the signal does not clip.
                    v = level * (v + 0.3 * (unit(random) - 0.5));
                    break;
                case 4: // a sweep
                    // The frequency heard is the derivative of the phase, f + 6000 t, so it rises
                    // by 6000 Hz a second and not by 3000.
                    v = level * std::sin(2 * std::numbers::pi * (f + 3000 * t) * t);
                }
                block[size_t(i * channels + c)] = float(v);
            }
        }
        sf_writef_float(file, block.data(), length);
        at += length;
    }
    sf_close(file);
    return total;
}

// What decode() found. An empty error means that the stream was read to its end.
struct Decoded {
    std::string error;
    long rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, encoder delay and padding cut off as the tag says
};

Decoded decode(const std::string& path)
{
    Decoded out;
    mpg123_init();
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    // With the gapless flag the library drops the delay and padding the tag gives, so the sample
    // count can be compared with the input's.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Clears the formats the library would offer and then allows only float at the MP3 sample
    // rates. The buffer below is read as float, so no other encoding may come back.
    mpg123_format_none(mh);
    for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        out.error = mpg123_strerror(mh);
        mpg123_delete(mh);
        return out;
    }
    int encoding = 0;
    std::vector<float> buffer(16384);
    for (;;) {
        size_t bytes = 0;
        const int rc = mpg123_read(mh, buffer.data(), buffer.size() * sizeof(float), &bytes);
        // The samples are taken before the result is looked at, because a call can deliver data
        // together with a result other than MPG123_OK. MPG123_NEW_FORMAT is no error: it announces
        // the rate and channels, and the reading goes on.
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.begin() + long(bytes / sizeof(float)));
        if (rc == MPG123_NEW_FORMAT)
            mpg123_getformat(mh, &out.rate, &out.channels, &encoding);
        else if (rc == MPG123_DONE)
            break;
        else if (rc != MPG123_OK) {
            out.error = mpg123_strerror(mh);
            break;
        }
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return out;
}

// Recorded music, decoded here: a stretch of one of the installed tracks as a 16-bit WAV, taken down to
// a lower rate by whole steps where asked (each output sample the mean of `down` input ones).
sf_count_t writeMusic(const std::string& path, const std::string& track, double from, double seconds,
                      int down = 1)
{
    SF_INFO in{};
    SNDFILE* file = sf_open(track.c_str(), SFM_READ, &in);
    if (!file)
        throw std::runtime_error(track + ": " + sf_strerror(nullptr));
    std::vector<float> samples(size_t(in.frames) * size_t(in.channels));
    // The frame count from opening the file may be more than decoding gives, so the buffer is cut
    // to what was read.
    samples.resize(size_t(sf_readf_float(file, samples.data(), in.frames)) * size_t(in.channels));
    sf_close(file);
    SF_INFO out{};
    out.samplerate = in.samplerate / down;
    out.channels = in.channels;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* wav = sf_open(path.c_str(), SFM_WRITE, &out);
    if (!wav)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // Counted in decoded frames from the start of the track. It must lie within the track, because
    // the frames left after it are worked out in unsigned arithmetic; a stretch longer than the
    // rest is cut at the end.
    const size_t first = size_t(from * in.samplerate);
    const size_t frames =
        std::min(size_t(seconds * in.samplerate), samples.size() / size_t(in.channels) - first);
    std::vector<float> block;
    // Only whole groups of `down` frames are averaged and a remainder is dropped. With down 4 a
    // 44100 Hz track gives 11025 Hz, one frame for each four.
    for (size_t i = first; i + size_t(down) <= first + frames; i += size_t(down))
        for (int c = 0; c < in.channels; ++c) {
            float sum = 0;
            for (int k = 0; k < down; ++k)
                sum += samples[(i + size_t(k)) * size_t(in.channels) + size_t(c)];
            block.push_back(sum / float(down));
        }
    const sf_count_t written = sf_writef_float(wav, block.data(), sf_count_t(block.size()) / in.channels);
    sf_close(wav);
    return written;
}

// The music has to be installed at these places, or writeMusic throws. Both strings must stay
// above settingsCases, which is built from them when the program starts, in the order of
// definition.
const std::string drascula = "/usr/share/scummvm/drascula/audio/";
const std::string asc = "/usr/share/games/asc/music/";

// What gogo says under GOGO_SEGMENT_LOG: each segment, and what became of it; a late encoder a free
// thread started inside a segment is a split.
struct SegmentLog {
    int segments = 0; // the plan's
    int splits = 0;
    int joined = 0;
    int ended = 0;
    int cancelled = 0; // left when the encoder before went on through it
};

SegmentLog segmentLog(const std::string& err)
{
    SegmentLog log;
    static const std::regex line("(segment|split) \\d+ from frame \\d+, (joined|ended|cancelled|absorbed)");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) {
        ++((*it)[1] == "segment" ? log.segments : log.splits);
        const std::string what = (*it)[2];
        (what == "joined" ? log.joined : what == "ended" ? log.ended : log.cancelled) += 1;
    }
    return log;
}

// Base of the tests that compare encodes. Each test gets its own directory, so the same file names
// can be used in all of them.
class SegmentedEncode : public testing::Test {
protected:
    // Makes gogo report its segments on stderr, where segmentLog() reads them from the result's
    // err. It stays set for the rest of the test program.
    void SetUp() override { setenv("GOGO_SEGMENT_LOG", "1", 1); }

    // Runs gogo with the given options, then the thread count and the two files. A failed run is
    // reported but does not end the test, as a function with a result cannot use ASSERT; callers
    // then compare whatever was written.
    gogotest::RunResult encode(const std::string& input, const std::string& output, int threads,
                               const std::vector<std::string>& options = {},
                               const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--threads", std::to_string(threads), input, output});
        gogotest::RunResult result = gogotest::runGogo(args, {.environment = environment});
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }

    gogotest::TempDir dir_;
};

// The cases fill the members by position, so the order of the members matters. An empty track
// means a made signal, which needs rate and channels; an empty lame leaves out the comparison with
// the lame program.
struct SettingsCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> lame; // what asks the lame program for the same
    // Recorded music: a track, where to start and how long, and how many samples make one; or else a
    // made signal of this rate and channels.
    std::string track = {};
    double from = 0, seconds = 0;
    int down = 1;
    int rate = 0, channels = 0;
    bool dense = false;
    std::vector<std::string> environment = {};
    const char* input = "in.wav";
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Joins the fixture's encode() and directory with a parameter.
class Settings : public SegmentedEncode, public testing::WithParamInterface<SettingsCase> {};

// The promise of --threads: the same file as one encoder, which is the lame program's file.
TEST_P(Settings, GiveTheSerialFile)
{
    const SettingsCase& c = GetParam();
    const std::string input = dir_ / c.input;
    if (!c.track.empty())
        writeMusic(input, c.track, c.from, c.seconds, c.down);
    else
        writeSignal(input, c.rate, c.channels, c.seconds, unsigned(c.rate + c.channels), c.dense, nullptr,
                    c.format);
    // One thread gives the reference for all the comparisons below.
    encode(input, dir_ / "serial.mp3", 1, c.options);
    const std::string serial = gogotest::readFile(dir_ / "serial.mp3");
    // Ties the reference to lame itself. Otherwise serial and parallel could agree on the same
    // wrong file.
    if (!c.lame.empty()) {
        std::vector<std::string> lame = c.lame;
        lame.insert(lame.end(), {input, dir_ / "lame.mp3"});
        lame.insert(lame.begin(), "--cbr");
        ASSERT_EQ(gogotest::runLame(lame), 0);
        EXPECT_TRUE(gogotest::readFile(dir_ / "lame.mp3") == serial) << "--threads 1 is not lame's file";
    }
    // 2, an odd number, a number that leaves threads a segment more or less than others, every core,
    // and more threads than the input has segments.
    for (const int threads : {2, 3, 7, int(std::thread::hardware_concurrency()), 64}) {
        // hardware_concurrency() may return 0 when it cannot tell; --threads takes that as every
        // core too, so the run keeps its meaning.
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const std::string output = dir_ / ("threads" + std::to_string(threads) + ".mp3");
        // Only the threaded runs get the case's environment. The serial reference was made without
        // it, so the variables may change how the segments meet but not the file.
        const gogotest::RunResult result = encode(input, output, threads, c.options, c.environment);
        const SegmentLog log = segmentLog(result.err);
        // Shows that the input really was cut. A run that fell back to one encoder would give the
        // same file and prove nothing.
        EXPECT_GE(log.segments, 2) << result.err;
        // Exactly one encoder reaches the end of the input, either that of the last segment or an
        // earlier one that ran on through those after it.
        EXPECT_EQ(log.ended, 1) << result.err;
        // Recorded in the test report and not checked: the file has to be right however many
        // segments were run through.
        RecordProperty("cancelled_" + std::to_string(threads), log.cancelled);
        EXPECT_TRUE(gogotest::readFile(output) == serial) << "differs from serial:\n" << result.err;
    }
}

// The lower sample rates get longer inputs to come to enough frames for two segments. 40 s at
// 48000 Hz in frames of 1152 samples and 120 s at 8000 Hz in frames of 576 both make about 1667
// frames.
const SettingsCase settingsCases[] = {
    // Dense produced music, as people encode it.
    {"music_joint_44k_128", {"-b", "128"}, {"-b", "128", "-m", "j"}, drascula + "track5.ogg", 5, 60},
    {"music_joint_44k_128_nopsy",
     {"-b", "128", "-nopsy"},
     {"-b", "128", "-m", "j", "-q", "9"},
     drascula + "track3.ogg",
     0,
     60},
    {"music_stereo_44k_320",
     {"-b", "320", "-m", "s"},
     {"-b", "320", "-m", "s"},
     drascula + "track8.ogg",
     0,
     60},
    {"music_mixed_to_mono_44k_64",
     {"-b", "64", "-m", "m"},
     {"-b", "64", "-m", "m"},
     drascula + "track27.ogg",
     0,
     60},
    {"music_joint_22k_64", {"-b", "64"}, {"-b", "64", "-m", "j"}, asc + "frontiers.mp3", 20, 240},
    {"music_mono_22k_32_nopsy",
     {"-b", "32", "-m", "m", "-nopsy"},
     {"-b", "32", "-m", "m", "-q", "9"},
     asc + "machine_wars.mp3",
     0,
     120},
    {"music_joint_11k_32",
     {"-b", "32"},
     {"-b", "32", "-m", "j", "--resample", "11.025"},
     drascula + "track1.ogg",
     0,
     110,
     4},
    // Where no encoder is let agree with the next, the first runs on to the end; where few are, some
    // join and others run on.
    {"music_never_agreeing_44k_128",
     {"-b", "128"},
     {},
     drascula + "track5.ogg",
     5,
     40,
     1,
     0,
     0,
     false,
     {"GOGO_SEGMENT_GIVE_UP=0"}},
    {"music_seldom_agreeing_44k_192_nopsy",
     {"-b", "192", "-nopsy"},
     {},
     drascula + "track20.ogg",
     0,
     60,
     1,
     0,
     0,
     false,
     {"GOGO_SEGMENT_GIVE_UP=6"}},
    // Made signals for the other rates.
    {"dense_stereo_48k_192",
     {"-b", "192", "-m", "s"},
     {"-b", "192", "-m", "s"},
     {},
     0,
     40,
     1,
     48000,
     2,
     true},
    {"joint_32k_128_nopsy",
     {"-b", "128", "-nopsy"},
     {"-b", "128", "-m", "j", "-q", "9"},
     {},
     0,
     60,
     1,
     32000,
     2},
    {"mono_24k_64", {"-b", "64"}, {"-b", "64", "-m", "m"}, {}, 0, 60, 1, 24000, 1},
    {"dense_mono_16k_32_nopsy",
     {"-b", "32", "-nopsy"},
     {"-b", "32", "-m", "m", "-q", "9"},
     {},
     0,
     90,
     1,
     16000,
     1,
     true},
    {"stereo_12k_32", {"-b", "32", "-m", "s"}, {"-b", "32", "-m", "s"}, {}, 0, 120, 1, 12000, 2},
    {"mono_8k_16", {"-b", "16"}, {"-b", "16", "-m", "m"}, {}, 0, 120, 1, 8000, 1},
    // Codings that seek exactly read in segments too.
    {"flac24_mono_48k_320_nopsy",
     {"-b", "320", "-nopsy"},
     {},
     {},
     0,
     40,
     1,
     48000,
     1,
     false,
     {},
     "in.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"alac_joint_44k_128",
     {"-b", "128"},
     {},
     {},
     0,
     40,
     1,
     44100,
     2,
     false,
     {},
     "in.caf",
     SF_FORMAT_CAF | SF_FORMAT_ALAC_16},
};

INSTANTIATE_TEST_SUITE_P(Encoder, Settings, testing::ValuesIn(settingsCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Late starts on recorded music where the two encoders write the same frames for a while (the reservoir
// near full) before their states are the same: a join on frames alone (a setting only the tests' encoder
// has) writes another file there; the join proven by state writes the serial one, to the end of the
// whole track.
struct ProvenJoinCase {
    const char* name;
    std::string track;
    std::vector<std::string> options;
    int64_t start;   // the later segment's first frame, on the padding period
    int framesAlone; // agreeing frames that would have been taken for a join
};

void PrintTo(const ProvenJoinCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProvenJoins : public SegmentedEncode, public testing::WithParamInterface<ProvenJoinCase> {};

// The frame the later segment takes over at, from what gogo says of the first.
int64_t handOver(const std::string& err)
{
    static const std::regex line("segment 0 from frame 0, joined 1 at (\\d+)");
    std::smatch match;
    return std::regex_search(err, match, line) ? std::stoll(match[1]) : -1;
}

TEST_P(ProvenJoins, WriteTheSerialFileWhereAgreeingFramesDoNot)
{
    const ProvenJoinCase& c = GetParam();
    const std::string input = dir_ / "in.wav";
    writeMusic(input, c.track, 0, 1e6);
    encode(input, dir_ / "serial.mp3", 1, c.options);
    const std::string serial = gogotest::readFile(dir_ / "serial.mp3");
    const std::string starts = "GOGO_SEGMENT_STARTS=0," + std::to_string(c.start);

    const gogotest::RunResult alone =
        encode(input, dir_ / "alone.mp3", 2, c.options,
               {starts, "GOGO_SEGMENT_FRAMES_ALONE=" + std::to_string(c.framesAlone)});
    const int64_t early = handOver(alone.err);
    ASSERT_GT(early, c.start) << alone.err;
    EXPECT_FALSE(gogotest::readFile(dir_ / "alone.mp3") == serial)
        << "frames alone joined at " << early << " and happened to be right";

    const gogotest::RunResult proven = encode(input, dir_ / "proven.mp3", 2, c.options, {starts});
    const int64_t join = handOver(proven.err);
    EXPECT_GT(join, early) << proven.err;
    EXPECT_TRUE(gogotest::readFile(dir_ / "proven.mp3") == serial) << "differs from serial:\n" << proven.err;
}

const ProvenJoinCase provenJoinCases[] = {
    // main_data_begin 468 of 511 where the frames agree
    {"music_44k_128_reservoir_near_full", drascula + "track1.ogg", {"-b", "128"}, 6811, 3},
    // main_data_begin 511: the reservoir full
    {"music_44k_320_reservoir_full", drascula + "track16.ogg", {"-b", "320"}, 3479, 1},
};

INSTANTIATE_TEST_SUITE_P(Encoder, ProvenJoins, testing::ValuesIn(provenJoinCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Lengths in samples per channel, with whether the encode is expected to use more than one
// segment.
struct LengthCase {
    const char* name;
    sf_count_t samples;
    int threads;
    bool segmented;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class Lengths : public SegmentedEncode, public testing::WithParamInterface<LengthCase> {};

TEST_P(Lengths, EndAsTheSerialEncodeEnds)
{
    const LengthCase& c = GetParam();
    const std::string input = dir_ / "in.wav";
    // The extra tenth of a sample guards against rounding down, and the ASSERT makes sure that the
    // length is exact, since the last case sits right on a limit.
    ASSERT_EQ(writeSignal(input, 44100, 2, double(c.samples) / 44100.0 + 0.1 / 44100.0, 5), c.samples);
    encode(input, dir_ / "serial.mp3", 1);
    const gogotest::RunResult result = encode(input, dir_ / "parallel.mp3", c.threads);
    // An encode that was not cut may log no segment at all; 0 > 1 is false as well, so that counts
    // as not segmented.
    EXPECT_EQ(segmentLog(result.err).segments > 1, c.segmented) << result.err;
    EXPECT_EQ(gogotest::readFile(dir_ / "parallel.mp3"), gogotest::readFile(dir_ / "serial.mp3"));
    const Decoded decoded = decode(dir_ / "parallel.mp3");
    EXPECT_EQ(decoded.error, "");
    // The decoder cuts off delay and padding as the tag says, so a wrong tag or a lost frame shows
    // as a wrong count. The factor 2 is for the two interleaved channels.
    EXPECT_EQ(decoded.samples.size(), size_t(c.samples) * 2);
}

// The short inputs ask for 15 threads, so it is their length and not a lack of threads that keeps
// them whole. In the last case the samples fill 1279 frames and the encoder's delay takes one
// more: 1280 frames, two segments of 640.
INSTANTIATE_TEST_SUITE_P(
    Encoder, Lengths,
    testing::Values(LengthCase{"one_sample", 1, 15, false}, LengthCase{"one_frame", 1152, 15, false},
                    LengthCase{"two_seconds", 88200, 15, false},
                    // The frames LAME writes come to exactly two of the shortest segments.
                    LengthCase{"exactly_two_segments", 1152 * 1280 - 1152, 2, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Two threads for four segments: each thread takes the next in turn, and the first encoder joins the
// second whether that is still running or done.
TEST_F(SegmentedEncode, TakesMoreSegmentsThanThreadsInTurn)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 90, 11);
    encode(input, dir_ / "serial.mp3", 1);
    const gogotest::RunResult result = encode(input, dir_ / "parallel.mp3", 2);
    // Counts the segments however they ended, so the number holds even when one encoder runs on
    // through the next.
    EXPECT_EQ(segmentLog(result.err).segments, 4) << result.err;
    EXPECT_EQ(gogotest::readFile(dir_ / "parallel.mp3"), gogotest::readFile(dir_ / "serial.mp3"))
        << result.err;
}

// One thread and a FIFO of three further cores: the encode takes them, gives each back, and still
// writes the serial file. A pool that is no FIFO is refused.
TEST_F(SegmentedEncode, TakesFurtherCoresFromItsPoolAndGivesThemBack)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 90, 11);
    encode(input, dir_ / "serial.mp3", 1);
    const std::string fifo = dir_ / "cores";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening for both reading and writing does not wait for another process, and it keeps the
    // bytes in the FIFO while gogo opens and closes it. O_NONBLOCK makes the reads below fail
    // instead of hanging when nothing came back, and O_CLOEXEC keeps this descriptor out of gogo.
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Each byte in the FIFO stands for one core that may be taken.
    ASSERT_EQ(write(fd, "+++", 3), 3);
    const gogotest::RunResult result = encode(input, dir_ / "pooled.mp3", 1, {"--core-pool", fifo});
    // With --threads 1 a segment can only be joined if a core from the pool ran a second encoder.
    EXPECT_GE(segmentLog(result.err).joined, 1) << "more than one encoder\n" << result.err;
    EXPECT_EQ(gogotest::readFile(dir_ / "pooled.mp3"), gogotest::readFile(dir_ / "serial.mp3"));
    // Room for more than three bytes, so that giving back too many is noticed as well as too few.
    // The read also empties the FIFO for the next part.
    char back[8];
    EXPECT_EQ(read(fd, back, sizeof back), 3) << "every core given back";

    // Too short to cut: the cores it took as it started go back too.
    const std::string clip = dir_ / "clip.wav";
    writeSignal(clip, 44100, 2, 2, 11);
    ASSERT_EQ(write(fd, "+++", 3), 3);
    encode(clip, dir_ / "clip.mp3", 1, {"--core-pool", fifo});
    EXPECT_EQ(read(fd, back, sizeof back), 3) << "every core given back";
    close(fd);

    // The WAV itself serves as the pool that is no FIFO. This calls runGogo directly because
    // encode() expects status 0. The command line parses, so the status is 1 and not the 2 of a
    // usage error.
    const gogotest::RunResult refused =
        gogotest::runGogo({"--core-pool", input, input, dir_ / "refused.mp3"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is not a FIFO"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "refused.mp3"));
}

// As Tarnwick starts it when no core is free: one thread and an empty pool. It encodes from the start
// and writes as it goes, holding no more than --threads 1 does; then a pool of far more cores than the
// machine has: it takes no more than it may use, and every byte goes back.
TEST_F(SegmentedEncode, AnEmptyPoolHoldsWhatOneThreadHoldsAndAFullOneGivesBackWhatItCannotUse)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 360, 11, true);
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in a quarantine that the peak counts: keep it empty, so that
    // both encodes are measured by what they hold.
    const std::vector<std::string> measured = {
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=0"};
#else
    const std::vector<std::string> measured;
#endif
    const gogotest::RunResult serial = encode(input, dir_ / "serial.mp3", 1, {"-b", "320"}, measured);
    const std::string fifo = dir_ / "cores";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const gogotest::RunResult alone =
        encode(input, dir_ / "alone.mp3", 1, {"-b", "320", "--core-pool", fifo}, measured);
    EXPECT_LE(alone.maxRssKb, serial.maxRssKb + 4096) << "serial " << serial.maxRssKb << " kB";
    EXPECT_EQ(gogotest::readFile(dir_ / "alone.mp3"), gogotest::readFile(dir_ / "serial.mp3"));

    const std::string bytes(1000, '+');
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    encode(input, dir_ / "pooled.mp3", 1, {"-b", "320", "--core-pool", fifo});
    EXPECT_EQ(gogotest::readFile(dir_ / "pooled.mp3"), gogotest::readFile(dir_ / "serial.mp3"));
    char back[2048];
    EXPECT_EQ(read(fd, back, sizeof back), ssize_t(bytes.size())) << "every core given back";
    close(fd);
}

// Seen from outside, as the system counts them: with far more cores in the pool than the machine has,
// gogo never runs more encoding threads than it may use. Its threads besides: the main one, which
// waits for them, and the one that takes cores from the pool.
TEST_F(SegmentedEncode, ThreadsSeenFromOutsideStayWithinTheUsableCores)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 90, 5);
    const std::string fifo = dir_ / "cores";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string bytes(1000, '+');
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));

    std::vector<std::string> args = {GOGO_PATH, "--threads",     "1", "--core-pool", fifo,
                                     input,     dir_ / "out.mp3"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, GOGO_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Every thread's name, over and over while it runs, until it has ended.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    int most = 0;
    std::set<std::string> others;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        int encoding = 0;
        std::error_code gone;
        for (const auto& task : fs::directory_iterator(tasks, gone)) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name == gogo::encodingThreadName)
                ++encoding;
            else if (!name.empty())
                others.insert(name);
        }
        most = std::max(most, encoding);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LE(most, gogo::usableCores());
    if (gogo::usableCores() > 1) {
        EXPECT_GT(most, 1) << "the pool's cores were never used";
    }
    others.erase(fs::path(GOGO_PATH).filename().string().substr(0, 15));
    others.erase(gogo::recruitingThreadName);
    EXPECT_TRUE(others.empty()) << *others.begin();
    char back[2048];
    EXPECT_EQ(read(fd, back, sizeof back), ssize_t(bytes.size())) << "every core given back";
    close(fd);
}

// As Tarnwick starts it when no core is free, gogo tells progress from the start: by its first line it
// has read a small part of the input, not most of it.
TEST_F(SegmentedEncode, AnEmptyPoolTellsProgressFromTheStart)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 180, 11);
    const std::string fifo = dir_ / "cores";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    gogotest::StalledGogo gogo({"--threads", "1", "--core-pool", fifo, input, dir_ / "out.mp3"});
    const long read = gogo.bytesReadWhenStalled();
    ASSERT_GE(read, 0) << "never wrote to standard error";
    EXPECT_LT(read, long(std::filesystem::file_size(input) / 10));
    EXPECT_EQ(gogo.finish().status, 0);
}

// The frames go to the file as they join, and the progress counts those: half way, about half the
// file is there; all of it only at 100.
TEST_F(SegmentedEncode, WritesAsItJoinsAndShowsThatAsProgress)
{
    const std::string input = dir_ / "in.wav";
    writeMusic(input, asc + "time_to_strike.mp3", 0, 240);
    const std::string serial = dir_ / "serial.mp3";
    encode(input, serial, 1, {"-b", "320"});
    // The finished size, against which the sizes seen during the parallel encode are measured.
    const size_t size = gogotest::readFile(serial).size();

    // Spawned by hand and not through runGogo, because the temporary file has to be measured while
    // gogo is still running.
    std::vector<std::string> args = {GOGO_PATH, "-b",      "320", "--threads",
                                     "4",       "-delete", input, dir_ / "parallel.mp3"};
    // The test's environment, with the preload's variables in place of any of the same name.
    const std::vector<std::string> preload = gogotest::withoutUnnamedFiles();
    std::vector<std::string> environment = preload;
    for (char** e = environ; *e; ++e) {
        // The name is kept with its "=", so a variable is replaced only by one of exactly the same
        // name and not by one that merely begins with it.
        const std::string name = std::string(*e).substr(0, std::string(*e).find('=') + 1);
        if (std::none_of(preload.begin(), preload.end(),
                         [&](const std::string& p) { return p.rfind(name, 0) == 0; }))
            environment.emplace_back(*e);
    }
    // These hold pointers into the strings of args and environment, so neither may change until
    // gogo has been spawned. Both lists must end with a null pointer.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipe[2];
    // The local array hides the function of the same name, hence the leading colons.
    ASSERT_EQ(::pipe(pipe), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, GOGO_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own write end, or getline below would never see the end of the
    // stream after gogo exits.
    close(pipe[1]);

    // The named temporary file beside the MP3, as it is when a progress line arrives.
    const auto pending = [&]() -> std::optional<uintmax_t> {
        // The prefix picks out gogo's temporary file and passes over the input and serial.mp3,
        // which are in the same directory.
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.path().filename().string().rfind(".parallel.mp3.gogo-", 0) == 0)
                return entry.file_size();
        // No such file, which the assertion on both sizes after the loop turns into a failure.
        return std::nullopt;
    };
    std::vector<std::string> progress;
    std::optional<uintmax_t> atHalf, atTenth;
    FILE* err = fdopen(pipe[0], "r");
    char* line = nullptr;
    size_t room = 0;
    std::string last;
    for (ssize_t n; (n = getline(&line, &room, err)) > 0;) {
        // The count includes the newline, which is dropped here. Lines of all kinds are kept in
        // last, so after the loop it holds gogo's final message, for the failure text and for the
        // check on "wrote".
        last.assign(line, size_t(n) - 1);
        if (last.rfind("progress ", 0) != 0)
            continue;
        progress.push_back(last);
        // The size is read when the line arrives, by when gogo may have written more. That can
        // only help the lower bounds; the upper bound for a tenth is set wide for it.
        if (last == "progress 10%")
            atTenth = pending();
        else if (last == "progress 50%")
            atHalf = pending();
    }
    free(line);
    fclose(err);
    int status = 0;
    // Called only after stderr has been read to its end, so gogo cannot be stuck on a full pipe
    // while the test waits for it.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << last;

    // Each percentage from 1 to 100 must come exactly once and in order, even when a join brings
    // many frames at once.
    ASSERT_EQ(progress.size(), 100u);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], "progress " + std::to_string(i + 1) + "%");
    ASSERT_TRUE(atTenth && atHalf);
    // The limits leave room for what is still buffered. For a file of 9,600,000 bytes at least
    // 480,000 must be there at 10% and 3,840,000 at 50%, while at 10% it must still be below
    // 4,800,000.
    EXPECT_GE(*atTenth, size / 20) << "a tenth is shown before it is written";
    EXPECT_GE(*atHalf, size * 2 / 5) << "half is shown before it is written";
    EXPECT_LT(*atTenth, size / 2) << "the progress lags what is written";
    EXPECT_EQ(last, "wrote " + dir_ / "parallel.mp3");
    EXPECT_FALSE(fs::exists(input));
    EXPECT_EQ(gogotest::readFile(dir_ / "parallel.mp3"), gogotest::readFile(serial));
}

TEST_F(SegmentedEncode, PutsTheId3TagBeforeTheJoinedStream)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 60, 6, false, "A title");
    encode(input, dir_ / "serial.mp3", 1);
    const gogotest::RunResult result = encode(input, dir_ / "parallel.mp3", 3);
    EXPECT_EQ(segmentLog(result.err).segments, 3) << result.err;
    const std::string mp3 = gogotest::readFile(dir_ / "parallel.mp3");
    EXPECT_EQ(mp3.substr(0, 3), "ID3");
    EXPECT_NE(mp3.find("A title"), std::string::npos);
    EXPECT_EQ(mp3, gogotest::readFile(dir_ / "serial.mp3"));
}

TEST_F(SegmentedEncode, AFullDiskGivesTheSerialErrorAndLeavesNoTrace)
{
    fs::create_directory(dir_ / "out");
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 60, 8);
    // Taken with the input and the empty directory in place. Comparing with it at the end shows
    // both that no partial output stays and that -delete left the input alone after a failure.
    const auto before = gogotest::snapshot(dir_.path());
    // 64 KiB per file is far less than a minute of MP3, about 960,000 bytes at 128 kbit/s, so
    // writing fails part of the way through.
    const gogotest::RunOptions limited{.fileSizeLimit = 65536};
    const gogotest::RunResult serial =
        gogotest::runGogo({"--threads", "1", "-delete", input, dir_ / "out/x.mp3"}, limited);
    // Without --threads gogo uses every core. The output path is the same as in the serial run, so
    // that the messages can be equal word for word.
    const gogotest::RunResult parallel = gogotest::runGogo({"-delete", input, dir_ / "out/x.mp3"}, limited);
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(parallel.status, 1);
    ASSERT_FALSE(serial.errLines().empty());
    ASSERT_FALSE(parallel.errLines().empty());
    // Only the last lines are compared, since progress and segment lines before them may differ
    // between the runs.
    EXPECT_EQ(parallel.errLines().back(), serial.errLines().back());
    EXPECT_NE(parallel.errLines().back().find("File too large"), std::string::npos);
    EXPECT_EQ(gogotest::snapshot(dir_.path()), before);
}

// The parameter is the number of the signal to send.
class KilledWhileSegmented : public testing::TestWithParam<int> {};

TEST_P(KilledWhileSegmented, LeavesNoTrace)
{
    const gogotest::TempDir dir;
    fs::create_directory(dir / "out");
    const std::string input = dir / "long.wav";
    writeSignal(input, 44100, 2, 60, 4);
    const auto before = gogotest::snapshot(dir.path());
    gogotest::StalledGogo gogo({"-o", dir / "out", "-delete", input});
    // Waits until gogo has a file open in the output directory. A signal sent earlier would leave
    // no trace simply because nothing had been begun.
    ASSERT_TRUE(gogo.waitForFileOpenIn(dir / "out"));
    gogo.kill(GetParam());
    const gogotest::RunResult result = gogo.finish();
    // gogo must end by the signal itself and not by an exit status, so that whoever started it can
    // tell that it was killed.
    EXPECT_EQ(result.signal, GetParam());
    EXPECT_EQ(gogotest::snapshot(dir.path()), before);
}

// SIGTERM can be caught and cleaned up after; SIGKILL cannot, so there the directory must be left
// unchanged without any code of gogo running. The test names end in TERM and KILL.
INSTANTIATE_TEST_SUITE_P(Encoder, KilledWhileSegmented, testing::Values(SIGTERM, SIGKILL),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// The Info tag: every field LAME writes from the stream, computed again from the stream alone, gives
// LAME's own tag byte for byte. The joined stream's tag is made the same way.
TEST_F(SegmentedEncode, TagFieldsFollowFromTheStream)
{
    // The lengths run from a single sample over 20 frames and 7 samples to whole seconds, and the
    // rates cover frames of both 1152 and 576 samples.
    struct Case {
        int rate, channels;
        sf_count_t samples;
        const char* bitRate;
    } cases[] = {{44100, 2, 1, "128"},
                 {44100, 2, 1152 * 20 + 7, "128"},
                 {48000, 1, 48000 * 3, "64"},
                 {22050, 2, 22050 * 2, "64"},
                 {32000, 2, 32000 * 4, "320"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.samples << " samples");
        const std::string input = dir_ / "in.wav";
        ASSERT_EQ(writeSignal(input, c.rate, c.channels, (double(c.samples) + 0.1) / c.rate, 9), c.samples);
        encode(input, dir_ / "out.mp3", 1, {"-b", c.bitRate});
        std::string file = gogotest::readFile(dir_ / "out.mp3");
        // Points into file, which is edited in place further down, so the string must not be
        // resized from here on.
        auto* bytes = reinterpret_cast<uint8_t*>(file.data());
        // The input has no title, so the file begins directly with the frame that carries the Info
        // tag.
        const auto tagHeader = gogo::parseFrameHeader(bytes, file.size());
        ASSERT_TRUE(tagHeader);
        const size_t tagSize = tagHeader->size;
        gogo::TagFacts facts;
        // The byte count takes in the tag's own frame, while the CRC and the frame count start
        // after it.
        facts.streamBytes = uint32_t(file.size());
        facts.encoderDelay = 576;
        // A frame holds 1152 samples at 32000 Hz and above, and 576 at the lower rates.
        facts.padding = gogo::encoderPadding(uint64_t(c.samples), c.rate >= 32000 ? 1152 : 576);
        facts.musicCrc = gogo::tagCrc16(0, bytes + tagSize, file.size() - tagSize);
        // Steps from header to header by the frame sizes. A gap or a wrong size lands between
        // headers and fails with its position.
        for (size_t at = tagSize; at < file.size();) {
            const auto header = gogo::parseFrameHeader(bytes + at, file.size() - at);
            ASSERT_TRUE(header) << "at byte " << at;
            // Overwritten on each turn, so the value of the last frame is what remains.
            facts.modeExtension = header->modeExtension;
            ++facts.frames;
            at += header->size;
        }
        // Read back field by field first, so that a mismatch names the field; the comparison of
        // the whole tag at the end would only show that something differs.
        gogo::TagFacts written;
        ASSERT_TRUE(gogo::readLameTag(bytes, tagSize, written));
        EXPECT_EQ(written.frames, facts.frames);
        EXPECT_EQ(written.streamBytes, facts.streamBytes);
        EXPECT_EQ(written.encoderDelay, 576);
        EXPECT_EQ(written.padding, facts.padding);
        EXPECT_EQ(written.musicCrc, facts.musicCrc);
        EXPECT_EQ(written.modeExtension, facts.modeExtension);

        // Blank every field that depends on the stream, then write them again.
        const std::string lames(file.begin(), file.begin() + long(tagSize));
        const size_t info = lames.find("Info");
        ASSERT_NE(info, std::string::npos);
        // Clears bits 4 and 5 of the fourth header byte, the mode extension, and keeps the rest:
        // 0x64 becomes 0x44.
        bytes[3] &= 0xCF;
        // Offsets count from the "I" of "Info", which with its flags takes the first 8 bytes. The
        // ranges left alone between the cleared ones do not follow from the stream, and
        // rewriteLameTag has to keep them as LAME wrote them.
        std::fill(bytes + info + 8, bytes + info + 116, uint8_t(0));   // frames, bytes, seek table
        std::fill(bytes + info + 141, bytes + info + 144, uint8_t(0)); // delay and padding
        std::fill(bytes + info + 148, bytes + info + 156, uint8_t(0)); // music length and CRC, tag CRC
        ASSERT_TRUE(gogo::rewriteLameTag(bytes, tagSize, facts));
        EXPECT_EQ(std::string(file.begin(), file.begin() + long(tagSize)), lames);
    }
}

TEST(ThreadsOption, TakesACountFromOneOn)
{
    // Without the option the count is 0, the same value that "--threads 0" gives.
    EXPECT_EQ(gogo::parseArguments({"in.wav"}).options.threads, 0);
    EXPECT_EQ(gogo::parseArguments({"--threads", "1", "in.wav"}).options.threads, 1);
    EXPECT_EQ(gogo::parseArguments({"in.wav", "--threads", "12"}).options.threads, 12);
    // "-2" is taken as the option's value and refused as a count, not as an unknown option. 2000
    // is a number but over the limit.
    for (const char* bad : {"-2", "x", "2000"}) {
        const gogo::Command command = gogo::parseArguments({"--threads", bad, "in.wav"});
        EXPECT_EQ(command.action, gogo::Action::Usage) << bad;
        EXPECT_NE(command.error.find("threads"), std::string::npos) << bad;
    }
    EXPECT_EQ(gogo::parseArguments({"in.wav", "--threads"}).action, gogo::Action::Usage);
    EXPECT_NE(gogo::helpText().find("--threads N"), std::string::npos);
}

} // namespace
