// Variable bit rate: the lame program's -V file byte for byte, the same on every core as on one, the
// exact length, and a table of contents that takes a player to the right place.
#include "EncoderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <mpg123.h>
#include <random>
#include <sched.h>

namespace {

constexpr double seconds = 6.0;

// A quiet tone, then loud noise over it: the bit rate jumps at 40 %, so a seek that guessed byte
// offsets from the length alone would land seconds away from where it should.
sf_count_t writeMusic(const std::string& path, int rate, int channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return 0;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 0.15);
    const auto frames = sf_count_t(seconds * rate);
    std::vector<double> samples(size_t(frames) * size_t(channels));
    for (sf_count_t i = 0; i < frames; ++i) {
        const bool loud = i > frames * 2 / 5;
        for (int c = 0; c < channels; ++c)
            samples[size_t(i * channels + c)] =
                0.2 * std::sin(2 * M_PI * (440.0 + 110 * c) * double(i) / rate) +
                (loud ? noise(random) : 0.0);
    }
    const sf_count_t written = sf_writef_double(file, samples.data(), frames);
    sf_close(file);
    return written;
}

// The start of a real recording, as a 16-bit WAV: what people encode.
sf_count_t writeRecording(const std::string& path, const std::string& source)
{
    SF_INFO in{};
    SNDFILE* file = sf_open(source.c_str(), SFM_READ, &in);
    if (!file)
        return 0;
    std::vector<int> samples(size_t(seconds * in.samplerate) * size_t(in.channels));
    const sf_count_t frames = sf_readf_int(file, samples.data(), sf_count_t(samples.size()) / in.channels);
    sf_close(file);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file = sf_open(path.c_str(), SFM_WRITE, &out);
    if (!file)
        return 0;
    const sf_count_t written = sf_writef_int(file, samples.data(), frames);
    sf_close(file);
    return written;
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

mpg123_handle* openDecoder(const std::string& path, long extraFlags)
{
    mpg123_init();
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh)
        return nullptr;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | extraFlags, 0);
    mpg123_format_none(mh);
    for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        mpg123_delete(mh);
        return nullptr;
    }
    return mh;
}

// Up to `frames` sample frames from where the decoder stands, interleaved.
std::vector<float> decode(mpg123_handle* mh, size_t frames, int channels)
{
    std::vector<float> out(frames * size_t(channels));
    size_t filled = 0;
    while (filled < out.size()) {
        size_t bytes = 0;
        const int rc = mpg123_read(mh, out.data() + filled, (out.size() - filled) * sizeof(float), &bytes);
        filled += bytes / sizeof(float);
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT)
            break;
    }
    out.resize(filled);
    return out;
}

// Where a seek to `target` through the tag's table of contents really lands, in sample frames of the
// whole decode: found by matching what plays after the seek against the whole decode, once the first
// frames (which lack the bit reservoir and the overlap of the frame before) have passed.
long long seekLanding(const std::string& path, long long target, int spf)
{
    mpg123_handle* whole = openDecoder(path, 0);
    if (!whole)
        return -1;
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(whole, &rate, &channels, &encoding);
    const std::vector<float> all = decode(whole, size_t(1) << 26, channels);
    mpg123_delete(whole);

    // Fuzzy seeking without a frame index: the decoder may only go by the table of contents.
    mpg123_handle* mh = openDecoder(path, MPG123_FUZZY);
    if (!mh)
        return -1;
    mpg123_param(mh, MPG123_INDEX_SIZE, 0, 0);
    mpg123_getformat(mh, &rate, &channels, &encoding);
    const long long reported = mpg123_seek(mh, off_t(target), SEEK_SET);
    const size_t skip = size_t(3 * spf), window = size_t(spf);
    const std::vector<float> after = decode(mh, skip + window, channels);
    mpg123_delete(mh);
    if (reported < 0 || after.size() < (skip + window) * size_t(channels))
        return -1;

    const size_t c = size_t(channels);
    long long best = -1;
    double bestError = 1e300;
    for (size_t at = 0; at + window <= all.size() / c; ++at) {
        double error = 0;
        for (size_t i = 0; i < window * c && error < bestError; ++i) {
            const double d = double(all[at * c + i]) - after[skip * c + i];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = (long long)at - (long long)skip;
        }
    }
    return bestError < 1e-6 ? best : -1;
}

struct VbrCase {
    const char* name;
    int quality;
    int rate;
    int channels;
    int outputRate;                      // what LAME picks for the quality
    std::vector<std::string> extra = {}; // the same further options for both programs
    int lowest = 0;                      // kbit/s no frame goes below
    const char* recording = nullptr;     // a real recording of rate and channels instead of the tones
};

void PrintTo(const VbrCase& c, std::ostream* os)
{
    *os << c.name;
}

class Vbr : public testing::TestWithParam<VbrCase> {};

TEST_P(Vbr, IsTheLameProgramsFileOnEveryCoreAndSeeksRight)
{
    const VbrCase& c = GetParam();
    gogotest::TempDir dir;
    const sf_count_t inputFrames = c.recording ? writeRecording(dir / "in.wav", c.recording)
                                               : writeMusic(dir / "in.wav", c.rate, c.channels);
    ASSERT_GT(inputFrames, 0) << (c.recording ? c.recording : "tones");

    const std::string q = std::to_string(c.quality);
    std::vector<std::string> lameArgs = {"-V", q};
    lameArgs.insert(lameArgs.end(), c.extra.begin(), c.extra.end());
    lameArgs.insert(lameArgs.end(), {dir / "in.wav", dir / "lame.mp3"});
    ASSERT_EQ(gogotest::runLame(lameArgs), 0);
    const std::string theirs = gogotest::readFile(dir / "lame.mp3");
    ASSERT_FALSE(theirs.empty());

    for (const int threads : {1, 2, usableCores()}) {
        const std::string out = dir / ("gogo" + std::to_string(threads) + ".mp3");
        std::vector<std::string> args = {"-v", q, "--threads", std::to_string(threads)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {dir / "in.wav", out});
        const gogotest::RunResult gogo = gogotest::runGogo(args);
        ASSERT_EQ(gogo.status, 0) << gogo.err;
        const std::string ours = gogotest::readFile(out);
        EXPECT_EQ(ours.size(), theirs.size()) << threads << " threads";
        EXPECT_TRUE(ours == theirs) << "the files differ at " << threads << " threads";
    }

    const std::string path = dir / "gogo1.mp3";
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(path);
    ASSERT_EQ(mp3.error, "");
    EXPECT_EQ(mp3.rates, std::set<long>{c.outputRate});
    EXPECT_GT(mp3.bitRates.size(), 2u) << "the bit rate should vary";
    EXPECT_GE(*mp3.bitRates.begin(), c.lowest);
    EXPECT_EQ(mp3.decodedFrames, inputFrames * c.outputRate / c.rate);

    // LAME's tag says VBR ("Xing", where a constant rate says "Info") and carries its TOC.
    const std::string bytes = gogotest::readFile(path);
    const size_t xing = bytes.find("Xing");
    ASSERT_LT(xing, 64u) << "no Xing tag in the first frame";
    const auto flags = (unsigned char)bytes[xing + 7];
    EXPECT_EQ(flags & 0x0F, 0x0F) << "frames, bytes, TOC and quality";

    const int spf = c.outputRate >= 32000 ? 1152 : 576;
    const long long target = mp3.decodedFrames / 2;
    const long long landing = seekLanding(path, target, spf);
    ASSERT_GE(landing, 0) << "what played after the seek is nowhere in the file";
    EXPECT_LE(std::llabs(landing - target), spf) << "landed at " << landing << " for " << target;
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Vbr,
    testing::Values(
        VbrCase{"Best44kStereo", 0, 44100, 2, 44100}, VbrCase{"Usual48kMono", 2, 48000, 1, 48000},
        VbrCase{"Speech22kStereo", 5, 22050, 2, 22050},
        VbrCase{"Smallest48kStereoGoesTo22k", 9, 48000, 2, 22050},
        VbrCase{"Smallest22kMono", 9, 22050, 1, 22050},
        VbrCase{"RecordedMusic", 2, 44100, 2, 44100, {}, 0, "/usr/share/scummvm/drascula/audio/track3.ogg"},
        // With -v, -b is the lowest bit rate, as the lame program's -b with -V.
        VbrCase{"LowestBitRate", 2, 44100, 2, 44100, {"-b", "128"}, 128}),
    [](const testing::TestParamInfo<VbrCase>& param) { return std::string(param.param.name); });

// -b beside -v is legal or made so at the rate LAME picks; without -b no rate is a floor, so the
// default of a constant rate (128, too much at 8 kHz) says nothing.
TEST(VbrLowestBitRate, IsMadeLegalWithAWarning)
{
    struct Case {
        std::vector<std::string> options;
        int rate;
        const char* warning; // nullptr: none
        int lowest;
    };
    const Case cases[] = {
        {{"-v", "2", "-b", "320"},
         22050,
         "320 kbit/s is not possible at 22050 Hz; using 160 kbit/s as the lowest",
         160},
        {{"-b", "100", "-v", "4"}, 44100, "using 96 kbit/s as the lowest", 96},
        {{"-v", "4"}, 8000, nullptr, 8},
    };
    for (const Case& c : cases) {
        gogotest::TempDir dir;
        ASSERT_GT(writeMusic(dir / "in.wav", c.rate, 2), 0);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {dir / "in.wav", dir / "out.mp3"});
        const gogotest::RunResult gogo = gogotest::runGogo(args);
        ASSERT_EQ(gogo.status, 0) << gogo.err;
        const std::vector<std::string> lines = gogo.errLines();
        const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("gogo: warning");
        });
        if (c.warning) {
            ASSERT_NE(warning, lines.end()) << gogo.err;
            EXPECT_NE(warning->find(c.warning), std::string::npos) << *warning;
        } else {
            EXPECT_EQ(warning, lines.end()) << *warning;
        }
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(dir / "out.mp3");
        ASSERT_EQ(mp3.error, "");
        EXPECT_EQ(*mp3.bitRates.begin(), c.lowest) << testing::PrintToString(c.options);
    }
}

} // namespace
