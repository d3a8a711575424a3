// The run bar's weighting: each entry counts by its audio length, read from its header.
#include "core/RunProgress.h"
#include "core/ListEntries.h"
#include "support/DirTest.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <vector>

namespace {

class RunBar : public DirTest {
protected:
    RunBar() : DirTest("weights") {}

    // A WAV file of `seconds` of silence at `rate`, `channels` channels.
    std::string Wav(const std::string& name, int seconds, int rate = 8000, int channels = 1)
    {
        const std::string path = dir + "/" + name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_TRUE(file);
        const std::vector<short> silence(size_t(rate) * channels, 0);
        for (int i = 0; i < seconds; ++i)
            sf_writef_short(file, silence.data(), rate);
        sf_close(file);
        return path;
    }
};

TEST_F(RunBar, EachEntryWeighsItsAudioLength)
{
    // Headers, not sizes, tell: the stereo 16 kHz second is four times the bytes of the mono one.
    const std::string one = Wav("one.wav", 1, 16000, 2);
    const std::string three = Wav("three.wav", 3);
    const std::string notSound = dir + "/notes.wav";
    std::ofstream(notSound) << std::string(176400 * 2, 'x'); // two seconds of CD audio by its size
    const std::string missing = dir + "/missing.wav";
    EXPECT_NEAR(RunProgress::Weight(one), 1, 1e-9);
    EXPECT_NEAR(RunProgress::Weight(three), 3, 1e-9);
    EXPECT_NEAR(RunProgress::Weight(notSound), 2, 1e-9);
    EXPECT_EQ(RunProgress::Weight(missing), 0);
    EXPECT_EQ(RunProgress::Weight(dir), 0);

    ListEntries entries;
    entries.Append(std::vector<std::string>{one, three, missing, notSound});
    RunProgress progress;
    const struct {
        int index;
        double file;
        double run;
    } cases[] = {
        {0, 0, 0},         {0, 0.5, 0.5 / 6}, {1, 0, 1.0 / 6}, {1, 0.5, 2.5 / 6}, {2, 0.7, 4.0 / 6},
        {3, 0.5, 5.0 / 6}, {3, 1, 1},         {3, 7, 1},       {9, 1, 1}, // past the end: the last entry
    };
    for (const auto& c : cases)
        EXPECT_NEAR(progress.Fraction(entries, c.index, c.file), c.run, 1e-9) << c.index << " " << c.file;

    // The list changes during the run: the bar follows.
    entries.Append(Wav("six.wav", 6));
    EXPECT_NEAR(progress.Fraction(entries, 3, 1), 0.5, 1e-9);
}

TEST_F(RunBar, EntriesThatWeighNothingCountAlike)
{
    ListEntries entries;
    entries.Append(std::vector<std::string>{dir + "/a.wav", dir + "/b.wav", dir + "/c.wav", dir + "/d.wav"});
    RunProgress progress;
    EXPECT_NEAR(progress.Fraction(entries, 1, 0.5), 1.5 / 4, 1e-9);
    EXPECT_EQ(progress.Fraction(ListEntries(), 0, 0.5), 0);
}

// Lengths measured beforehand, with the checks before a run, are taken as given for the list as it
// is; once it changes, every entry is measured afresh. A count that is not the list's is not taken.
TEST_F(RunBar, LengthsMeasuredBeforehandHoldUntilTheListChanges)
{
    ListEntries entries;
    entries.Append(std::vector<std::string>{Wav("one.wav", 1), Wav("three.wav", 3)});
    RunProgress progress;
    progress.Weighed(entries, {3, 1}); // not what the files hold: they were not looked at
    EXPECT_NEAR(progress.Share(entries, 0), 0.75, 1e-9);
    EXPECT_NEAR(progress.Seconds(entries, 1), 1, 1e-9);
    entries.Append(Wav("two.wav", 2));
    EXPECT_NEAR(progress.Share(entries, 0), 1.0 / 6, 1e-9);

    RunProgress miscounted;
    miscounted.Weighed(entries, {5});
    EXPECT_NEAR(miscounted.Seconds(entries, 0), 1, 1e-9);
}

TEST(TimeLeft, FollowsThePaceOnceThereIsOne)
{
    EXPECT_LT(RunProgress::SecondsLeft(10, 0.01), 0) << "too little done";
    EXPECT_LT(RunProgress::SecondsLeft(1, 0.5), 0) << "too soon";
    EXPECT_NEAR(RunProgress::SecondsLeft(60, 0.25), 180, 1e-9);
    EXPECT_NEAR(RunProgress::SecondsLeft(60, 1), 0, 1e-9);
}

} // namespace
