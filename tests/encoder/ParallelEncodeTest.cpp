// Segment-parallel encodes against serial ones of the same input: the same file byte for byte where the
// segments joined where their encoders agreed; where a join was forced, a valid stream of the exact
// length whose samples differ from serial only after that join.
#include "EncoderTestSupport.h"
#include "LameTag.h"
#include "Mp3Frame.h"
#include "Options.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <numbers>
#include <random>
#include <regex>
#include <sndfile.h>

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
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    if (title)
        sf_set_string(file, SF_STR_TITLE, title);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const sf_count_t total = sf_count_t(seconds * rate);
    std::vector<float> block;
    for (sf_count_t at = 0; at < total;) {
        const sf_count_t length =
            std::min(total - at, sf_count_t(dense ? 0.2 * rate : (0.3 + 0.7 * unit(random)) * rate));
        const int kind = dense ? 5 : int(random() % 5);
        double partials[12][2];
        for (auto& partial : partials)
            partial[0] = 60 + 12000 * unit(random), partial[1] = 0.01 + 0.07 * unit(random);
        const double f = 80.0 * std::pow(2.0, 6.0 * unit(random));
        const double level = 0.1 + 0.6 * unit(random);
        block.assign(size_t(length * channels), 0.0f);
        for (sf_count_t i = 0; i < length; ++i) {
            const double t = double(i) / rate;
            for (int c = 0; c < channels; ++c) {
                double v = 0;
                switch (kind) {
                case 0: // a chord
                    v = level *
                        (std::sin(2 * std::numbers::pi * f * (1 + 0.5 * c) * t) +
                         0.3 * std::sin(2 * std::numbers::pi * f * 2.52 * t)) /
                        1.3;
                    break;
                case 1: // noise bursts
                    v = level * (2 * unit(random) - 1) * std::exp(-12.0 * std::fmod(t, 0.25));
                    break;
                case 2: // clicks on silence
                    v = (i % (rate / 7) < 20) ? level * (c ? -1 : 1) : 0.0;
                    break;
                case 3: // silence
                    break;
                case 5:
                    for (const auto& partial : partials)
                        v += partial[1] * std::sin(2 * std::numbers::pi * partial[0] * (1 + 0.003 * c) * t);
                    v = level * (v + 0.3 * (unit(random) - 0.5));
                    break;
                case 4: // a sweep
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
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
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

struct Join {
    long frame;
    bool forced;
};

// What gogo says under GOGO_SEGMENT_LOG about where its segments joined.
std::vector<Join> joinsIn(const std::string& err, int& segments)
{
    std::vector<Join> joins;
    segments = 0;
    static const std::regex line("segment \\d+ from frame \\d+(, (joined|forced join) at (\\d+))?");
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) {
        ++segments;
        if ((*it)[3].matched)
            joins.push_back({std::stol((*it)[3]), (*it)[2] == "forced join"});
    }
    return joins;
}

class SegmentedEncode : public testing::Test {
protected:
    void SetUp() override { setenv("GOGO_SEGMENT_LOG", "1", 1); }

    gogotest::RunResult encode(const std::string& input, const std::string& output, int threads,
                               const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--threads", std::to_string(threads), input, output});
        gogotest::RunResult result = gogotest::runGogo(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    }

    gogotest::TempDir dir_;
};

struct SettingsCase {
    const char* name;
    int rate;
    int channels;
    double seconds;
    std::vector<std::string> options;
    bool dense = false;
    bool forceJoins = false; // give the encoders no time to agree
    const char* input = "in.wav";
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class Settings : public SegmentedEncode, public testing::WithParamInterface<SettingsCase> {};

TEST_P(Settings, GiveTheSerialFileOrAValidJoin)
{
    const SettingsCase& c = GetParam();
    const std::string input = dir_ / c.input;
    const sf_count_t samples = writeSignal(input, c.rate, c.channels, c.seconds,
                                           unsigned(c.rate + c.channels), c.dense, nullptr, c.format);
    encode(input, dir_ / "serial.mp3", 1, c.options);
    const std::string serial = gogotest::readFile(dir_ / "serial.mp3");
    const Decoded reference = decode(dir_ / "serial.mp3");
    ASSERT_EQ(reference.error, "");
    const long frameSamples = c.rate >= 32000 ? 1152 : 576;

    // Seven frames to agree in (from the 32nd of the next segment on), where agreement takes eight.
    if (c.forceJoins)
        setenv("GOGO_MAX_OVERLAP", "38", 1);
    // 2, an odd number, and more threads than the input has segments.
    for (const int threads : {2, 3, 64}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const std::string output = dir_ / ("threads" + std::to_string(threads) + ".mp3");
        const gogotest::RunResult result = encode(input, output, threads, c.options);
        int segments = 0;
        const std::vector<Join> joins = joinsIn(result.err, segments);
        EXPECT_EQ(segments, threads == 64 ? int(std::min<long>(64, (samples / frameSamples) / 128)) : threads)
            << result.err;
        const long forced = std::count_if(joins.begin(), joins.end(), [](const Join& j) { return j.forced; });
        RecordProperty("forced_joins_" + std::to_string(threads), int(forced));
        RecordProperty("joins_" + std::to_string(threads), int(joins.size()));
        if (gogotest::readFile(output) == serial)
            continue;
        // Not the serial file: only where a join was forced, and then it must still be sound.
        long firstForced = -1;
        for (const Join& join : joins)
            if (join.forced && firstForced < 0)
                firstForced = join.frame;
        ASSERT_GE(firstForced, 0) << "differs from serial, though every join agreed:\n" << result.err;
        EXPECT_EQ(forced, c.forceJoins ? long(joins.size()) : forced);
        const Decoded decoded = decode(output);
        ASSERT_EQ(decoded.error, "");
        ASSERT_EQ(decoded.samples.size(), size_t(samples) * size_t(reference.channels));
        ASSERT_EQ(decoded.samples.size(), reference.samples.size());
        // Decoded sample s comes from frame (s + 576) / frameSamples, give or take the filter bank's one.
        double diff = 0, signal = 0;
        for (size_t i = 0; i < decoded.samples.size(); ++i) {
            const double d = decoded.samples[i] - reference.samples[i];
            if (d == 0)
                continue;
            const long frame = (long(i) / reference.channels + 576) / frameSamples;
            ASSERT_GE(frame, firstForced - 2) << "a sample differs before the first forced join";
            diff += d * d;
            signal += double(reference.samples[i]) * reference.samples[i];
        }
        // Two encodings of the same sound differ by their coding noise; a seam or a gap would not.
        EXPECT_LT(diff, 0.1 * signal) << "the join is audible";
    }
}

const SettingsCase settingsCases[] = {
    {"joint_44k_128", 44100, 2, 12, {"-b", "128"}},
    {"stereo_44k_128_nopsy", 44100, 2, 12, {"-b", "128", "-m", "s", "-nopsy"}},
    {"mono_44k_64", 44100, 1, 12, {"-b", "64"}},
    {"joint_44k_320_nopsy", 44100, 2, 12, {"-b", "320", "-nopsy"}},
    {"joint_48k_64", 48000, 2, 12, {"-b", "64", "-m", "j"}},
    {"mono_48k_128_nopsy", 48000, 1, 12, {"-b", "128", "-nopsy"}},
    {"stereo_48k_320", 48000, 2, 12, {"-b", "320", "-m", "s"}},
    {"joint_32k_128", 32000, 2, 16, {"-b", "128"}},
    {"mono_32k_320_nopsy", 32000, 1, 16, {"-b", "320", "-nopsy"}},
    {"stereo_32k_64_nopsy", 32000, 2, 16, {"-b", "64", "-m", "s", "-nopsy"}},
    {"mpeg2_22k_64", 22050, 2, 12, {"-b", "64"}},
    {"mono_as_joint_44k_128", 44100, 1, 12, {"-b", "128", "-m", "j"}},
    {"stereo_mixed_to_mono_44k_128_nopsy", 44100, 2, 12, {"-b", "128", "-m", "m", "-nopsy"}},
    {"dense_mono_48k_128_nopsy", 48000, 1, 12, {"-b", "128", "-nopsy"}, true},
    {"dense_joint_44k_128_nopsy", 44100, 2, 12, {"-b", "128", "-nopsy"}, true},
    {"dense_joint_44k_320", 44100, 2, 12, {"-b", "320"}, true},
    {"forced_joint_44k_128", 44100, 2, 12, {"-b", "128"}, false, true},
    {"forced_dense_mono_48k_320_nopsy", 48000, 1, 12, {"-b", "320", "-nopsy"}, true, true},
    {"forced_stereo_32k_64", 32000, 2, 16, {"-b", "64", "-m", "s"}, false, true},
    {"forced_mpeg2_dense_24k_64_nopsy", 24000, 2, 24, {"-b", "64", "-nopsy"}, true, true},
    // Codings that seek exactly read in segments too.
    {"flac_joint_44k_128",
     44100,
     2,
     12,
     {"-b", "128"},
     false,
     false,
     "in.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"flac24_mono_48k_320_nopsy",
     48000,
     1,
     12,
     {"-b", "320", "-nopsy"},
     false,
     false,
     "in.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"ima_adpcm_stereo_44k_64",
     44100,
     2,
     12,
     {"-b", "64", "-m", "s"},
     false,
     false,
     "in.wav",
     SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
    {"alac_joint_44k_128",
     44100,
     2,
     12,
     {"-b", "128"},
     false,
     false,
     "in.caf",
     SF_FORMAT_CAF | SF_FORMAT_ALAC_16},
};

INSTANTIATE_TEST_SUITE_P(Encoder, Settings, testing::ValuesIn(settingsCases),
                         [](const auto& p) { return std::string(p.param.name); });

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
    ASSERT_EQ(writeSignal(input, 44100, 2, double(c.samples) / 44100.0 + 0.1 / 44100.0, 5), c.samples);
    encode(input, dir_ / "serial.mp3", 1);
    const gogotest::RunResult result = encode(input, dir_ / "parallel.mp3", c.threads);
    int segments = 0;
    joinsIn(result.err, segments);
    EXPECT_EQ(segments > 1, c.segmented) << result.err;
    EXPECT_EQ(gogotest::readFile(dir_ / "parallel.mp3"), gogotest::readFile(dir_ / "serial.mp3"));
    const Decoded decoded = decode(dir_ / "parallel.mp3");
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.samples.size(), size_t(c.samples) * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Lengths,
    testing::Values(LengthCase{"one_sample", 1, 15, false}, LengthCase{"one_frame", 1152, 15, false},
                    LengthCase{"two_seconds", 88200, 15, false},
                    // The frames LAME writes come to exactly 3 segments of 128.
                    LengthCase{"exact_multiple_of_the_segment", 1152 * 384 - 1152, 3, true}),
    [](const auto& p) { return std::string(p.param.name); });

// Two threads for three segments: the thread that finishes the last one takes the first, which joins
// the middle one, whether that is still running or done.
TEST_F(SegmentedEncode, TakesMoreSegmentsThanThreadsInTurn)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 90, 11);
    encode(input, dir_ / "serial.mp3", 1);
    const gogotest::RunResult result = encode(input, dir_ / "parallel.mp3", 2);
    int segments = 0;
    const std::vector<Join> joins = joinsIn(result.err, segments);
    EXPECT_EQ(segments, 3) << result.err;
    EXPECT_EQ(gogotest::readFile(dir_ / "parallel.mp3"), gogotest::readFile(dir_ / "serial.mp3"))
        << result.err;
}

TEST_F(SegmentedEncode, ShowsOneSeriesOfProgressAndDeletesOnlyWhenDone)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 12, 3);
    const std::string serial = dir_ / "serial.mp3";
    encode(input, serial, 1);
    const gogotest::RunResult result = gogotest::runGogo({"-delete", input, dir_ / "parallel.mp3"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> progress;
    for (const std::string& line : result.errLines())
        if (line.rfind("progress ", 0) == 0)
            progress.push_back(line);
    ASSERT_EQ(progress.size(), 100u);
    for (size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], "progress " + std::to_string(i + 1) + "%");
    EXPECT_EQ(result.errLines().back(), "wrote " + dir_ / "parallel.mp3");
    EXPECT_FALSE(fs::exists(input));
    EXPECT_EQ(gogotest::readFile(dir_ / "parallel.mp3"), gogotest::readFile(serial));
}

TEST_F(SegmentedEncode, PutsTheId3TagBeforeTheJoinedStream)
{
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 12, 6, false, "A title");
    encode(input, dir_ / "serial.mp3", 1);
    const gogotest::RunResult result = encode(input, dir_ / "parallel.mp3", 3);
    int segments = 0;
    joinsIn(result.err, segments);
    EXPECT_EQ(segments, 3);
    const std::string mp3 = gogotest::readFile(dir_ / "parallel.mp3");
    EXPECT_EQ(mp3.substr(0, 3), "ID3");
    EXPECT_NE(mp3.find("A title"), std::string::npos);
    EXPECT_EQ(mp3, gogotest::readFile(dir_ / "serial.mp3"));
}

TEST_F(SegmentedEncode, AFullDiskGivesTheSerialErrorAndLeavesNoTrace)
{
    fs::create_directory(dir_ / "out");
    const std::string input = dir_ / "in.wav";
    writeSignal(input, 44100, 2, 12, 8);
    const auto before = gogotest::snapshot(dir_.path());
    const gogotest::RunOptions limited{.fileSizeLimit = 65536};
    const gogotest::RunResult serial =
        gogotest::runGogo({"--threads", "1", "-delete", input, dir_ / "out/x.mp3"}, limited);
    const gogotest::RunResult parallel = gogotest::runGogo({"-delete", input, dir_ / "out/x.mp3"}, limited);
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(parallel.status, 1);
    ASSERT_FALSE(serial.errLines().empty());
    ASSERT_FALSE(parallel.errLines().empty());
    EXPECT_EQ(parallel.errLines().back(), serial.errLines().back());
    EXPECT_NE(parallel.errLines().back().find("File too large"), std::string::npos);
    EXPECT_EQ(gogotest::snapshot(dir_.path()), before);
}

class KilledWhileSegmented : public testing::TestWithParam<int> {};

TEST_P(KilledWhileSegmented, LeavesNoTrace)
{
    const gogotest::TempDir dir;
    fs::create_directory(dir / "out");
    const std::string input = dir / "long.wav";
    writeSignal(input, 44100, 2, 12, 4);
    const auto before = gogotest::snapshot(dir.path());
    gogotest::StalledGogo gogo({"-o", dir / "out", "-delete", input});
    ASSERT_TRUE(gogo.waitForFileOpenIn(dir / "out"));
    gogo.kill(GetParam());
    const gogotest::RunResult result = gogo.finish();
    EXPECT_EQ(result.signal, GetParam());
    EXPECT_EQ(gogotest::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Encoder, KilledWhileSegmented, testing::Values(SIGTERM, SIGKILL),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

// The Info tag: every field LAME writes from the stream, computed again from the stream alone, gives
// LAME's own tag byte for byte. The joined stream's tag is made the same way.
TEST_F(SegmentedEncode, TagFieldsFollowFromTheStream)
{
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
        auto* bytes = reinterpret_cast<uint8_t*>(file.data());
        const auto tagHeader = gogo::parseFrameHeader(bytes, file.size());
        ASSERT_TRUE(tagHeader);
        const size_t tagSize = tagHeader->size;
        gogo::TagFacts facts;
        facts.streamBytes = uint32_t(file.size());
        facts.encoderDelay = 576;
        facts.padding = gogo::encoderPadding(uint64_t(c.samples), c.rate >= 32000 ? 1152 : 576);
        facts.musicCrc = gogo::tagCrc16(0, bytes + tagSize, file.size() - tagSize);
        for (size_t at = tagSize; at < file.size();) {
            const auto header = gogo::parseFrameHeader(bytes + at, file.size() - at);
            ASSERT_TRUE(header) << "at byte " << at;
            facts.modeExtension = header->modeExtension;
            ++facts.frames;
            at += header->size;
        }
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
        bytes[3] &= 0xCF;
        std::fill(bytes + info + 8, bytes + info + 116, uint8_t(0));   // frames, bytes, seek table
        std::fill(bytes + info + 141, bytes + info + 144, uint8_t(0)); // delay and padding
        std::fill(bytes + info + 148, bytes + info + 156, uint8_t(0)); // music length and CRC, tag CRC
        ASSERT_TRUE(gogo::rewriteLameTag(bytes, tagSize, facts));
        EXPECT_EQ(std::string(file.begin(), file.begin() + long(tagSize)), lames);
    }
}

TEST(ThreadsOption, TakesACountFromOneOn)
{
    EXPECT_EQ(gogo::parseArguments({"in.wav"}).options.threads, 0);
    EXPECT_EQ(gogo::parseArguments({"--threads", "1", "in.wav"}).options.threads, 1);
    EXPECT_EQ(gogo::parseArguments({"in.wav", "--threads", "12"}).options.threads, 12);
    for (const char* bad : {"-2", "x", "2000"}) {
        const gogo::Command command = gogo::parseArguments({"--threads", bad, "in.wav"});
        EXPECT_EQ(command.action, gogo::Action::Usage) << bad;
        EXPECT_NE(command.error.find("threads"), std::string::npos) << bad;
    }
    EXPECT_EQ(gogo::parseArguments({"in.wav", "--threads"}).action, gogo::Action::Usage);
    EXPECT_NE(gogo::helpText().find("--threads N"), std::string::npos);
}

} // namespace
