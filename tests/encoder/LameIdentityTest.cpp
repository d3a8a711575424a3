// A WAV without tags gives the file the lame program writes with the same settings, byte for byte, on
// every core as on one: what people compare gogo with first.
#include "EncoderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// Tones under seeded noise, long enough to be cut into segments. Float samples are scaled so that the
// loudest is 32767/32768, the level to which the lame program scales every float file.
void writeMusic(const std::string& path, int channels, double seconds, int coding)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | coding;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.05);
    const auto frames = sf_count_t(seconds * info.samplerate);
    std::vector<double> samples(size_t(frames) * size_t(channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[size_t(i * channels + c)] =
                0.3 * std::sin(2 * M_PI * (440.0 + 110 * c) * double(i) / info.samplerate) *
                    (0.6 + 0.4 * std::sin(double(i) / 9000.0)) +
                noise(random);
    if (coding == SF_FORMAT_FLOAT || coding == SF_FORMAT_DOUBLE) {
        const auto loudest = std::max_element(samples.begin(), samples.end(),
                                              [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        const double scale = (32767.0 / 32768.0) / std::fabs(*loudest);
        for (double& sample : samples)
            sample *= scale;
        *loudest = std::copysign(32767.0 / 32768.0, *loudest); // exactly, whatever the rounding did
    }
    ASSERT_EQ(sf_writef_double(file, samples.data(), frames), frames);
    sf_close(file);
}

struct LameCase {
    const char* name;
    int channels;
    std::vector<std::string> gogo; // gogo's options
    std::vector<std::string> lame; // what asks lame for the same
    int coding = SF_FORMAT_PCM_16;
};

void PrintTo(const LameCase& c, std::ostream* os)
{
    *os << c.name;
}

class LameIdentity : public testing::TestWithParam<LameCase> {};

TEST_P(LameIdentity, AnUntaggedWavGivesTheLameProgramsFile)
{
    const LameCase& c = GetParam();
    gogotest::TempDir dir;
    writeMusic(dir / "in.wav", c.channels, 10.0, c.coding);

    std::vector<std::string> gogoArgs = c.gogo;
    gogoArgs.insert(gogoArgs.end(), {dir / "in.wav", dir / "gogo.mp3"});
    const gogotest::RunResult gogo = gogotest::runGogo(gogoArgs);
    ASSERT_EQ(gogo.status, 0) << gogo.err;

    std::vector<std::string> lameArgs = c.lame;
    lameArgs.insert(lameArgs.end(), {dir / "in.wav", dir / "lame.mp3"});
    lameArgs.insert(lameArgs.begin(), "--cbr");
    ASSERT_EQ(gogotest::runLame(lameArgs), 0);

    const std::string ours = gogotest::readFile(dir / "gogo.mp3");
    const std::string theirs = gogotest::readFile(dir / "lame.mp3");
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LameIdentity,
    testing::Values(
        LameCase{"Defaults", 2, {}, {"-b", "128", "-m", "j"}},
        LameCase{"Stereo320", 2, {"-b", "320", "-m", "s"}, {"-b", "320", "-m", "s"}},
        LameCase{"MixedToMono64", 2, {"-b", "64", "-m", "m"}, {"-b", "64", "-m", "m"}},
        LameCase{"MonoStaysMono", 1, {"-m", "s"}, {"-b", "128", "-m", "s"}},
        LameCase{"NoPsy", 2, {"-nopsy"}, {"-b", "128", "-m", "j", "-q", "9"}},
        // Where the lame program's scaling of float files changes nothing, gogo reads them
        // as it does.
        LameCase{"FloatAtLamesLevel", 2, {}, {"-b", "128", "-m", "j"}, SF_FORMAT_FLOAT},
        LameCase{"DoubleAtLamesLevel", 1, {"--threads", "1"}, {"-b", "128", "-m", "m"}, SF_FORMAT_DOUBLE}),
    [](const testing::TestParamInfo<LameCase>& param) { return std::string(param.param.name); });

} // namespace
