// What a listed file is, learnt without waiting: its length and whether its samples are plain, and
// nothing opened that could hold the caller (a FIFO, a device).
#include "core/SoundSource.h"
#include "core/RunProgress.h"
#include "support/DirTest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sndfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Sources : public DirTest {
protected:
    Sources() : DirTest("sources") {}

    // Two seconds of a tone at 8 kHz, mono, in `format`.
    std::string Sound(const std::string& name, int format)
    {
        const std::string path = dir + "/" + name;
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_TRUE(file) << name << ": " << sf_strerror(nullptr);
        std::vector<short> tone(16000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = short((i % 40) * 500 - 10000);
        sf_writef_short(file, tone.data(), sf_count_t(tone.size()));
        sf_close(file);
        return path;
    }
};

TEST_F(Sources, OnlyPlainSamplesInAPlainContainerMayBeDeleted)
{
    std::ofstream(dir + "/junk.flac") << "not a sound file at all";
    std::ofstream(dir + "/junk.wav") << "not a sound file at all";
    const struct {
        std::string path;
        bool readable, uncompressed;
    } cases[] = {
        {Sound("pcm.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16), true, true},
        {Sound("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT), true, true},
        {Sound("pcm.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24), true, true},
        {Sound("pcm.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16), true, true},
        {Sound("pcm.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16), true, true},
        {Sound("pcm.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16), true, true},
        // FLAC reports the sample size it decodes to; its container compresses all the same.
        {Sound("master.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16), true, false},
        {Sound("master.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS), true, false},
        {Sound("alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16), true, false},
        {Sound("adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM), true, false},
        {Sound("ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW), true, false},
        // What libsndfile cannot read goes by its name.
        {dir + "/junk.flac", false, false},
        {dir + "/junk.wav", false, true},
        {dir + "/missing.wav", false, true},
    };
    for (const auto& c : cases) {
        const SoundSource source = ProbeSoundSource(c.path);
        EXPECT_EQ(source.readable, c.readable) << c.path;
        if (c.readable) {
            EXPECT_EQ(source.uncompressed, c.uncompressed) << c.path;
            EXPECT_NEAR(source.seconds, 2, 0.05) << c.path;
        }
        EXPECT_EQ(MayDeleteSource(c.path), c.uncompressed) << c.path;
    }
}

TEST_F(Sources, AFifoOrADeviceIsNeverOpened)
{
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto probe = std::async(std::launch::async, [&] {
        return std::make_pair(ProbeSoundSource(fifo).regular, RunProgress::Weight(fifo));
    });
    const bool answered = probe.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!answered) {
        // It waits for a writer: be one, so that the test ends.
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    ASSERT_TRUE(answered) << "looking at a FIFO waited for a writer";
    EXPECT_EQ(probe.get(), std::make_pair(false, 0.0));
    EXPECT_FALSE(ProbeSoundSource("/dev/zero").regular);
    EXPECT_EQ(RunProgress::Weight("/dev/zero"), 0);
}

} // namespace
