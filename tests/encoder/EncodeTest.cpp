// Real encodes: sound files of every kind gogo takes, with the options Tarnwick passes, decoded again.
#include "EncoderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <numbers>

namespace fs = std::filesystem;
using gogotest::Tone;

namespace {

// MPEG-1 frames hold 1152 samples, MPEG-2 and 2.5 frames (below 32 kHz) 576.
long long samplesPerFrame(long rate)
{
    // The length checks use this as their margin, so it must be given the rate of the MP3, not of
    // the input: 576 samples at 24000 Hz, 1152 at 32000 Hz.
    return rate >= 32000 ? 1152 : 576;
}

// Replaces "{root}" with the test's directory.
std::string expand(std::string text, const std::string& root)
{
    // Each search starts again at the front, so root must not itself hold "{root}", or the loop
    // would not end. The 6 is the length of that marker.
    for (size_t at; (at = text.find("{root}")) != std::string::npos;)
        text.replace(at, 6, root);
    return text;
}

// gtest builds a new fixture for each test, so each starts with its own three empty directories
// and loses them when dir_ is destroyed. Tests that compare the files left over rely on that.
class EncoderRun : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : {"in", "out", "out dir"})
            fs::create_directory(dir_ / dir);
    }

    std::string root() const { return dir_.path(); }

    gogotest::TempDir dir_;
};

// One row of the table below: how to make the input, how to call gogo, and what the MP3 must then
// be. Rows are filled by position, so a new field belongs at the end, with a default that suits
// the rows already there.
struct EncodeCase {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Tone tone;
    const char* inputName;           // in the directory "in"
    // May hold "{root}", since the directory is not known yet when the table is built.
    std::vector<std::string> before; // arguments before INPUT
    std::vector<std::string> after;  // arguments after INPUT
    const char* output;              // where the MP3 must be, below the test's directory
    // In kbit/s, as the frame headers give it. Where gogo lowers the rate this is the lowered one:
    // 64, not 128, for mono at 8 kHz.
    int bitRate;
    int mode;
    // Rate of the MP3. It differs from tone.rate where gogo resamples, and the expected length is
    // scaled to match: 96000 Hz in and 48000 Hz out halve the number of samples.
    long rate;
    bool warns = false; // about a bit rate the sample rate cannot carry
    // At 32 kbit/s and 44100 Hz a Layer III frame has only 144 * 32000 / 44100, about 104 bytes.
    // Without the tag the test expects an encoder delay of -1 and a longer decode.
    bool tagged = true; // false where a frame has no room for LAME's tag
};

// gtest finds this through the namespace of its argument; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Encode : public EncoderRun, public testing::WithParamInterface<EncodeCase> {};

// Runs one row from the input file to the decoded MP3. Checks that the later ones depend on are
// ASSERTs and stop the row; the others are EXPECTs, so that one run shows all that differs.
TEST_P(Encode, WritesTheMp3AsAsked)
{
    const EncodeCase& c = GetParam();
    const std::string input = root() + "/in/" + c.inputName;
    const sf_count_t inputFrames = gogotest::writeWav(input, c.tone);
    std::vector<std::string> args;
    for (const std::string& arg : c.before)
        args.push_back(expand(arg, root()));
    args.push_back(input);
    for (const std::string& arg : c.after)
        args.push_back(expand(arg, root()));
    // Taken from the arguments, so a row needs no field of its own to say that the input must
    // vanish.
    const bool deletes = std::count(args.begin(), args.end(), "-delete") > 0;

    const gogotest::RunResult result = gogotest::runGogo(args);
    ASSERT_EQ(result.status, 0) << result.err;

    // Standard error: the warning if any, every percent once and in order, then the path.
    const std::string output = root() + "/" + c.output;
    std::vector<std::string> expectedLines;
    std::vector<std::string> lines = result.errLines();
    if (c.warns) {
        // front() on an empty vector is undefined, so the test must stop here if gogo printed
        // nothing.
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.front().starts_with("gogo: warning: ")) << lines.front();
        // With the warning taken off, the rest must match exactly, so a second warning fails the
        // row.
        lines.erase(lines.begin());
    }
    for (int percent = 1; percent <= 100; ++percent)
        expectedLines.push_back("progress " + std::to_string(percent) + "%");
    expectedLines.push_back("wrote " + output);
    // Comparing whole lists finds a percent that is missing, repeated or out of order, and any
    // line too many: 100 percents and the path make 101 lines.
    EXPECT_EQ(lines, expectedLines);

    // Nothing else left anywhere: no temporary file, the input gone only with -delete.
    std::set<std::string> expectedFiles = {"in", "out", "out dir", c.output};
    if (!deletes)
        expectedFiles.insert(std::string("in/") + c.inputName);
    // snapshot() lists directories as well as files, which is why "in", "out" and "out dir" are
    // expected too. A temporary file left in one of them appears as an extra name.
    std::set<std::string> files;
    for (const auto& [name, content] : gogotest::snapshot(root()))
        files.insert(name);
    EXPECT_EQ(files, expectedFiles);

    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
    ASSERT_EQ(mp3.error, "");
    // These sets are filled from every frame, so equality with a set of one value also proves that
    // the value stays constant through the file.
    EXPECT_EQ(mp3.bitRates, std::set<int>{c.bitRate});
    EXPECT_EQ(mp3.modes, std::set<int>{c.mode});
    EXPECT_EQ(mp3.rates, std::set<long>{c.rate});
    EXPECT_EQ(mp3.channels, c.mode == MPG123_M_MONO ? 1 : 2);
    // With the tag, players cut LAME's delay and padding off; without it they play them too.
    const long long expectedFrames = inputFrames * c.rate / c.tone.rate;
    const long long frame = samplesPerFrame(c.rate);
    if (c.tagged) {
        EXPECT_GE(mp3.encoderDelay, 0) << "no LAME tag";
        // The tag lets the decoder drop what the encoder added, so the length may be off by one
        // frame at most either way, 1152 samples at 44100 Hz.
        EXPECT_NEAR(double(mp3.decodedFrames), double(expectedFrames), double(frame));
    } else {
        EXPECT_EQ(mp3.encoderDelay, -1);
        // Untrimmed, the decode must not be shorter than the input, or sound was lost. At 44100 Hz
        // up to 3 * 1152 = 3456 extra samples pass as delay and padding.
        EXPECT_GE(mp3.decodedFrames, expectedFrames);
        EXPECT_LE(mp3.decodedFrames, expectedFrames + 3 * frame);
    }
}

constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Rows without -m expect joint stereo from a stereo input and mono from a mono one; rows without
// -b expect 128 kbit/s, unless the sample rate cannot carry it. A row that stops after the rate
// expects no warning and a LAME tag.
INSTANTIATE_TEST_SUITE_P(
    Encoder, Encode,
    testing::Values(
        // Tarnwick's command lines: the path alone, every option, names with spaces.
        EncodeCase{"TarnwickPathAlone", {}, "song.wav", {}, {}, "in/song.mp3", 128, MPG123_M_JOINT, 44100},
        EncodeCase{"TarnwickBitRateModeDirDelete",
                   {},
                   "track01.wav",
                   {"-b", "128", "-m", "j", "-o", "{root}/out", "-delete"},
                   {},
                   "out/track01.mp3",
                   128,
                   MPG123_M_JOINT,
                   44100},
        EncodeCase{"TarnwickSpacesInNames",
                   {},
                   "Track 01.wav",
                   {"-o", "{root}/out dir", "-nopsy"},
                   {},
                   "out dir/Track 01.mp3",
                   128,
                   MPG123_M_JOINT,
                   44100},
        EncodeCase{"TarnwickEveryElement",
                   {wav16, 2, 48000},
                   "all.wav",
                   {"-b", "320", "-m", "s", "-o", "{root}/out", "-nopsy", "-delete"},
                   {},
                   "out/all.mp3",
                   320,
                   MPG123_M_STEREO,
                   48000},
        // Sample formats, channel counts and rates.
        EncodeCase{"Unsigned8BitMono22kHz",
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050},
                   "voice.wav",
                   {},
                   {},
                   "in/voice.mp3",
                   128,
                   MPG123_M_MONO,
                   22050},
        EncodeCase{"Pcm24Stereo48kHzUpperCaseName",
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000},
                   "HI.WAV",
                   {"-b", "192", "-m", "s"},
                   {},
                   "in/HI.mp3",
                   192,
                   MPG123_M_STEREO,
                   48000},
        EncodeCase{"Pcm32Stereo11kHzModeF",
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 11025},
                   "f.wav",
                   {"-b", "48", "-m", "f"},
                   {},
                   "in/f.mp3",
                   48,
                   MPG123_M_JOINT,
                   11025},
        EncodeCase{"FloatStereoToMono32kHz",
                   {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 32000},
                   "mix.wav",
                   {"-b", "64", "-m", "m"},
                   {},
                   "in/mix.mp3",
                   64,
                   MPG123_M_MONO,
                   32000},
        EncodeCase{"DoubleMono16kHzNoPsy",
                   {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 16000},
                   "d.wav",
                   {"-b", "64", "-nopsy"},
                   {},
                   "in/d.mp3",
                   64,
                   MPG123_M_MONO,
                   16000},
        EncodeCase{"ExtensiblePcm16StereoToDirectory",
                   {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100},
                   "ext.wav",
                   {"-b", "256", "-o", "{root}/out"},
                   {},
                   "out/ext.mp3",
                   256,
                   MPG123_M_JOINT,
                   44100},
        EncodeCase{"ExtensibleFloatMono24kHzDelete",
                   {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 1, 24000},
                   "gone.wav",
                   {"-delete"},
                   {},
                   "in/gone.mp3",
                   128,
                   MPG123_M_MONO,
                   24000},
        EncodeCase{"MonoStaysMonoWhenStereoIsAsked",
                   {wav16, 1, 12000},
                   "up.wav",
                   {"-m", "s", "-b", "56"},
                   {},
                   "in/up.mp3",
                   56,
                   MPG123_M_MONO,
                   12000},
        EncodeCase{"Stereo96kHzResampledTo48kHz",
                   {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 96000},
                   "hr.wav",
                   {"-b", "160"},
                   {},
                   "in/hr.mp3",
                   160,
                   MPG123_M_JOINT,
                   48000},
        EncodeCase{"LowestBitRateLeavesNoRoomForTheTag",
                   {},
                   "small.wav",
                   {"-b", "32"},
                   {},
                   "in/small.mp3",
                   32,
                   MPG123_M_JOINT,
                   44100,
                   false,
                   false},
        // Other formats libsndfile reads lose their own extension.
        EncodeCase{"FlacNamedWithoutItsExtension",
                   {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, 44100},
                   "song.flac",
                   {"-o", "{root}/out"},
                   {},
                   "out/song.mp3",
                   128,
                   MPG123_M_JOINT,
                   44100},
        EncodeCase{"AiffNamedWithoutItsExtension",
                   {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 48000},
                   "take.aif",
                   {"-delete"},
                   {},
                   "in/take.mp3",
                   128,
                   MPG123_M_MONO,
                   48000},
        // A bit rate the sample rate cannot carry is lowered, with a warning.
        EncodeCase{"Mono8kHzDefaultBitRateLowered",
                   {wav16, 1, 8000},
                   "phone.wav",
                   {},
                   {},
                   "in/phone.mp3",
                   64,
                   MPG123_M_MONO,
                   8000,
                   true},
        EncodeCase{"Stereo22kHzAt320Lowered",
                   {wav16, 2, 22050},
                   "mid.wav",
                   {"-b", "320"},
                   {},
                   "in/mid.mp3",
                   160,
                   MPG123_M_JOINT,
                   22050,
                   true},
        // Where the options stand and which output wins.
        EncodeCase{"OptionsAfterInput",
                   {},
                   "late.wav",
                   {},
                   {"-m", "s", "-b", "112", "-o", "{root}/out"},
                   "out/late.mp3",
                   112,
                   MPG123_M_STEREO,
                   44100},
        EncodeCase{"ExplicitOutputWinsOverDirectory",
                   {},
                   "x.wav",
                   {"-o", "{root}/out"},
                   {"{root}/out dir/named.mp3", "-b", "96"},
                   "out dir/named.mp3",
                   96,
                   MPG123_M_JOINT,
                   44100}),
    [](const auto& p) { return std::string(p.param.name); });

// Which channel ends up where: a mono MP3 of a stereo file mixes both, a mono file stays mono at its
// level, and stereo keeps left and right apart.
struct ChannelCase {
    const char* name;
    Tone tone;
    std::vector<std::string> options;
    // For a mono MP3 only left is compared, and right is just 0 in the table.
    double left, right; // RMS expected, full scale 1
};

void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.name;
}

class Channels : public EncoderRun, public testing::WithParamInterface<ChannelCase> {};

// Tells where the sound went by the RMS of each decoded channel. Lossy coding changes single
// samples, so levels are compared, with a margin.
TEST_P(Channels, GoWhereTheModeSays)
{
    const ChannelCase& c = GetParam();
    const std::string input = root() + "/in/tone.wav";
    gogotest::writeWav(input, c.tone);
    std::vector<std::string> args = c.options;
    args.push_back(input);
    const gogotest::RunResult result = gogotest::runGogo(args);
    ASSERT_EQ(result.status, 0) << result.err;

    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(root() + "/in/tone.mp3");
    ASSERT_EQ(mp3.error, "");
    // The margin still tells the outcomes apart: a proper mix gives 0.177, the left channel alone
    // 0.354.
    EXPECT_NEAR(mp3.rms[0], c.left, 0.02);
    if (mp3.channels == 2) {
        EXPECT_NEAR(mp3.rms[1], c.right, 0.02);
    }
}

// About 0.354. Mixed with a silent right channel the amplitude averages to 0.25, hence fullTone /
// 2, about 0.177, in the first row below.
const double fullTone = 0.5 / std::sqrt(2.0); // RMS of a sine of amplitude 0.5

INSTANTIATE_TEST_SUITE_P(
    Encoder, Channels,
    testing::Values(
        ChannelCase{"StereoMixedToMono", {wav16, 2, 44100, 2.0, 0.5, 0.0}, {"-m", "m"}, fullTone / 2, 0},
        ChannelCase{"MonoStaysMono", {wav16, 1, 44100, 2.0, 0.5, 0.5}, {"-m", "s"}, fullTone, 0},
        ChannelCase{"StereoKeptApart", {wav16, 2, 44100, 2.0, 0.5, 0.0}, {}, fullTone, 0},
        // Float samples keep their level: 1.0 is full scale, whatever the loudest sample in the file.
        ChannelCase{"FloatKeepsItsLevel",
                    {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 2.0, 0.1, 0.05},
                    {"-m", "s"},
                    0.1 / std::sqrt(2.0),
                    0.05 / std::sqrt(2.0)},
        ChannelCase{"DoubleKeepsItsLevel",
                    {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 44100, 2.0, 0.25, 0.25},
                    {},
                    0.25 / std::sqrt(2.0),
                    0}),
    [](const auto& p) { return std::string(p.param.name); });

// Float samples beyond ±1.0 clip, as the same sound stored as integers must.
TEST_F(EncoderRun, FloatBeyondFullScaleClips)
{
    // Index 0 holds the level of the float file, index 1 that of the 24-bit file. Both passes use
    // the same file names, so each level must be read before the next pass overwrites them.
    double rms[2];
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_PCM_24}) {
        const std::string input = root() + "/in/loud.wav";
        gogotest::writeWav(input, {format, 1, 44100, 1.0, 1.5}); // clipped when written as integers
        const gogotest::RunResult result = gogotest::runGogo({input});
        ASSERT_EQ(result.status, 0) << result.err;
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(root() + "/in/loud.mp3");
        ASSERT_EQ(mp3.error, "");
        rms[(format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? 0 : 1] = mp3.rms[0];
    }
    // Cutting a sine of amplitude 1.5 at 1.0 flattens its tops and gives an RMS of about 0.84. A
    // value above 0.75 therefore shows that the integer file did clip and can serve as the
    // reference.
    EXPECT_GT(rms[1], 0.75); // a sine at full scale would be 0.71
    // Floats left unclipped would give 1.5 / sqrt(2), about 1.06, and floats scaled down to fit
    // 0.71; both miss 0.84 by far more than 0.005.
    EXPECT_NEAR(rms[0], rms[1], 0.005);
}

// The installed encoder reads none of the tests' settings from its environment: a user's environment
// neither changes where it joins its segments nor adds lines to what the program parses.
TEST_F(EncoderRun, ReadsNoTestSettingFromTheEnvironment)
{
    const std::string input = root() + "/in/long.wav";
    gogotest::writeWav(input, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 40.0, 0.5});
    const gogotest::RunResult plain = gogotest::runGogo({"--threads", "4", input, root() + "/plain.mp3"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const gogotest::RunResult seamed =
        gogotest::runGogo({"--threads", "4", input, root() + "/seamed.mp3"},
                          {.environment = {"GOGO_SEGMENT_LOG=1", "GOGO_SEGMENT_GIVE_UP=0",
                                           "GOGO_SEGMENT_STARTS=0,441", "GOGO_SEGMENT_FRAMES_ALONE=1"}});
    ASSERT_EQ(seamed.status, 0) << seamed.err;
    EXPECT_EQ(seamed.err.find("segment "), std::string::npos) << seamed.err;
    EXPECT_TRUE(gogotest::readFile(root() + "/seamed.mp3") == gogotest::readFile(root() + "/plain.mp3"));
}

// The same samples encode to the same MP3 whichever container and coding holds them.
TEST_F(EncoderRun, SameSamplesGiveTheSameMp3WhateverTheCoding)
{
    // Two seconds of interleaved stereo: 88200 frames, 176400 values, left at even indices and
    // right at odd ones.
    std::vector<short> samples(size_t(44100 * 2) * 2);
    unsigned noise = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves the top 12 bits, 0 to 4095, and taking off 2048 centres them. With the
        // sine that stays within about ±14048, so nothing overflows a short. i / 2 is the frame
        // and i % 2 the channel, each with its own pitch.
        samples[i] =
            short(12000 * std::sin(double(i / 2) * (i % 2 ? 0.031 : 0.02)) + int(noise >> 20) - 2048);
    }
    // Both ends of the 16-bit range, in frame 5, left and right. They catch a reader whose scale
    // or clipping differs by one step between codings.
    samples[10] = -32768;
    samples[11] = 32767;
    // Each coding holds a 16-bit sample exactly, even 32-bit float with its 24 bits of precision,
    // so the decoded samples have no excuse to differ.
    const struct {
        const char* name;
        int format;
    } codings[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}, {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"pcm32.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_32}, {"flac16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},  {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    };
    std::string first;
    for (const auto& coding : codings) {
        SCOPED_TRACE(coding.name);
        const std::string input = root() + "/in/" + coding.name;
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = coding.format;
        SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Floats at the integers' scale: libsndfile writes shorts into a float file unscaled.
        const int sub = coding.format & SF_FORMAT_SUBMASK;
        // Dividing by 32768 is exact in binary: -32768 becomes -1.0 and 32767 about 0.99997, both
        // within full scale.
        if (sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE) {
            std::vector<double> scaled(samples.begin(), samples.end());
            for (double& value : scaled)
                value /= 32768.0;
            sf_writef_double(file, scaled.data(), sf_count_t(scaled.size() / 2));
        } else {
            sf_writef_short(file, samples.data(), sf_count_t(samples.size() / 2));
        }
        // Closing completes the header and flushes the samples, so it must come before gogo reads
        // the file.
        sf_close(file);
        const std::string output = root() + "/out/" + coding.name + ".mp3";
        const gogotest::RunResult result = gogotest::runGogo({input, output});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string mp3 = gogotest::readFile(output);
        // An empty file must stop the test here: it would leave first empty and then match it.
        ASSERT_FALSE(mp3.empty());
        if (first.empty())
            first = mp3;
        // The first pass sets the reference and compares it with itself. EXPECT_TRUE keeps the
        // binary content out of the failure message.
        EXPECT_TRUE(mp3 == first);
    }
}

TEST_F(EncoderRun, ReplacesAnExistingMp3)
{
    const std::string input = root() + "/in/song.wav";
    gogotest::writeWav(input, {});
    // This text holds no MPEG frame, so if it were still there the inspection would report an
    // error.
    gogotest::writeFile(root() + "/in/song.mp3", "an older encode");
    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(gogotest::inspectMp3(root() + "/in/song.mp3").error, "");
}

// Streaming writers leave the data size open, and a recorder that died before closing its file leaves
// it 0 with the samples behind it: every sample is encoded, the second with a warning.
TEST_F(EncoderRun, TakesAWavWhoseDataSizeWasNeverWritten)
{
    struct Case {
        // Four raw bytes for the size field, in a string object because zeros would end a C string
        // at once.
        std::string size;
        const char* warning;
    };
    const Case cases[] = {
        {"\xff\xff\xff\xff", nullptr},
        {std::string(4, '\0'), "data chunk gives no size"},
    };
    for (const Case& c : cases) {
        const std::string input = root() + "/in/stream.wav";
        const sf_count_t frames = gogotest::writeWav(input, {});
        std::string content = gogotest::readFile(input);
        const size_t data = content.find("data");
        ASSERT_NE(data, std::string::npos);
        // A chunk is its four-letter id, then four bytes of size, then the content. Overwriting
        // four bytes with four keeps each sample where it was.
        content.replace(data + 4, 4, c.size);
        content.replace(4, 4, c.size); // the RIFF size goes with it
        gogotest::writeFile(input, content);

        const gogotest::RunResult result = gogotest::runGogo({input});
        ASSERT_EQ(result.status, 0) << result.err;
        // at() throws when gogo printed nothing, which fails the test instead of reading past the
        // end.
        const std::string firstLine = result.errLines().at(0);
        if (c.warning) {
            EXPECT_TRUE(firstLine.starts_with("gogo: warning: " + input + ": ")) << firstLine;
            EXPECT_NE(firstLine.find(c.warning), std::string::npos) << firstLine;
        } else {
            EXPECT_EQ(firstLine, "progress 1%");
        }
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(root() + "/in/stream.mp3");
        EXPECT_EQ(mp3.error, "");
        EXPECT_NEAR(double(mp3.decodedFrames), double(frames), double(samplesPerFrame(44100)));
    }
}

// With standard output and error closed, the next files opened would take descriptors 1 and 2, and
// the progress lines would land in the MP3.
TEST_F(EncoderRun, ClosedOutputKeepsTheMp3Clean)
{
    const std::string input = root() + "/in/quiet.wav";
    const sf_count_t frames = gogotest::writeWav(input, {});
    const gogotest::RunResult result = gogotest::runGogo({input}, {.closedOutput = true});
    ASSERT_EQ(result.status, 0);
    // The search runs over the raw bytes, since a decoder may skip stray text between frames and
    // still succeed.
    EXPECT_EQ(gogotest::readFile(root() + "/in/quiet.mp3").find("progress"), std::string::npos);
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(root() + "/in/quiet.mp3");
    EXPECT_EQ(mp3.error, "");
    EXPECT_NEAR(double(mp3.decodedFrames), double(frames), double(samplesPerFrame(44100)));
}

// The output buffer follows the upsampling; the lowest and highest rates taken must not make it huge.
TEST_F(EncoderRun, MemoryStaysBoundedWhateverTheSampleRate)
{
    // The yardstick for the runs below, measured with the same program and libraries, so that no
    // fixed number of kilobytes is needed.
    gogotest::writeWav(root() + "/in/normal.wav", {wav16, 2, 44100, 0.5});
    const gogotest::RunResult normal = gogotest::runGogo({root() + "/in/normal.wav"});
    ASSERT_EQ(normal.status, 0) << normal.err;
    for (const int rate : {1000, 768000}) {
        const std::string input = root() + "/in/rate" + std::to_string(rate) + ".wav";
        // Two seconds are 2000 frames at 1000 Hz but 1536000 at 768000 Hz, some 6 MB of 16-bit
        // stereo, while the yardstick file holds about 88 kB.
        gogotest::writeWav(input, {wav16, 2, rate, 2.0});
        const gogotest::RunResult result = gogotest::runGogo({input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_LT(result.maxRssKb, normal.maxRssKb * 2) << rate << " Hz; at 44100 Hz " << normal.maxRssKb;
        EXPECT_EQ(gogotest::inspectMp3(root() + "/in/rate" + std::to_string(rate) + ".mp3").error, "");
    }
}

// An output name as long as the file system takes (255 bytes) works, whether the temporary file has a
// name or not; a character of several bytes is never cut in the temporary's name.
struct LongNameCase {
    const char* name;
    std::string stem; // the MP3 is STEM.mp3
    bool unnamedFiles;
};

void PrintTo(const LongNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class LongName : public EncoderRun, public testing::WithParamInterface<LongNameCase> {};

TEST_P(LongName, IsWritten)
{
    const LongNameCase& c = GetParam();
    const std::string input = root() + "/in/" + c.stem + ".wav";
    const sf_count_t frames = gogotest::writeWav(input, {wav16, 1, 44100, 0.3});
    gogotest::RunOptions run;
    if (!c.unnamedFiles)
        run.environment = gogotest::withoutUnnamedFiles();
    const gogotest::RunResult result = gogotest::runGogo({"-o", root() + "/out", input}, run);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string output = root() + "/out/" + c.stem + ".mp3";
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
    EXPECT_EQ(mp3.error, "");
    EXPECT_NEAR(double(mp3.decodedFrames), double(frames), double(samplesPerFrame(44100)));
    // The MP3 is the only entry allowed: a temporary left behind under another name would make it
    // two.
    EXPECT_EQ(gogotest::snapshot(root() + "/out").size(), 1u);
}

std::string repeat(const std::string& text, size_t times)
{
    std::string result;
    for (size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// ".mp3" adds four bytes, so stems of 244 and 251 bytes make names of 248 and 255. The UTF-8 stems
// count 1 + 125 * 2 = 251 and 83 * 3 + 1 = 250 bytes. Their characters start at odd offsets in one
// and at multiples of three in the other, so a blind cut after, say, 244 bytes would split a
// character in both.
INSTANTIATE_TEST_SUITE_P(
    Encoder, LongName,
    testing::Values(LongNameCase{"Bytes248", std::string(244, 'a'), true},
                    LongNameCase{"Bytes255", std::string(251, 'a'), true},
                    LongNameCase{"Bytes248NamedTemporary", std::string(244, 'a'), false},
                    LongNameCase{"Bytes255NamedTemporary", std::string(251, 'a'), false},
                    LongNameCase{"Utf8Bytes255NamedTemporary", "a" + repeat("\xc3\xbc", 125), false},
                    LongNameCase{"Utf8Bytes254NamedTemporary", repeat("\xe2\x82\xac", 83) + "a", false}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
