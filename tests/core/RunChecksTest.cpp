// The checks before a run over real folders: MP3s already there, found one by one and by a
// folder's names alike, and names a FAT card cannot hold; and every entry's length.
#include "core/RunChecks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RunChecks, NamesAFatCardCannotHold)
{
    const struct {
        const char* name;
        bool fits;
    } cases[] = {
        {"01 Intro.mp3", true},
        {"Caf\xc3\xa9", true},
        {"AC/DC? No", false},
        {"a:b", false},
        {"say \"hi\"", false},
        {"*", false},
        {"<x>", false},
        {"a|b", false},
        {"back\\slash", false},
        {"line\nbreak", false},
        {"tab\there", false},
        {"Vol. 2.", false},
        {"trailing ", false},
        {".hidden", true},
        {"", false},
        // Names are UTF-16 there: bytes that are not UTF-8 have no name to become.
        {"Na\xffme", false},
        {"\xc3", false},
        {"\xc0\xaf", false},
        {"\xed\xa0\x80", false},
        {"\xf0\x9f\x8e\xb5 Song", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitsFatName(c.name), c.fits) << c.name;
}

// A FAT or exFAT card takes "Live" and "live" for one folder: MP3s whose places differ only in
// letter case would replace each other there (and with "delete" on, both sources would be gone).
TEST(RunChecks, NamesThatDifferInCaseAloneAreOneFileOnAFatCard)
{
    const std::string card = "/nonexistent-card";
    const struct {
        std::vector<std::string> entries;
        std::vector<std::vector<size_t>> onFat;
    } cases[] = {
        {{"/m/Band/Live/01 Song.wav", "/m/Band/live/01 Song.wav"}, {{0, 1}}},
        {{"/m/Band/Live/02 Song.wav", "/m/Band/Live/02 song.WAV", "/m/Band/Live/03.wav"}, {{0, 1}}},
        {{"/m/\xc3\x89t\xc3\xa9/a.wav", "/m/\xc3\xa9T\xc3\x89/A.wav"}, {{0, 1}}},
        {{"/m/Stra\xc3\x9f"
          "e/a.wav",
          "/m/Strasse/a.wav"},
         {}},
        {{"/m/x/a\xff.wav", "/m/x/A\xff.wav", "/m/x/a\xfe.wav"}, {{0, 1}}},
        {{"/m/A/1.wav", "/m/B/1.wav"}, {}},
    };
    for (const auto& c : cases) {
        const OutputLayout kept(OutputPlace::KeepFolders, card, c.entries);
        std::vector<std::vector<size_t>> found;
        for (const OutputCollision& collision : CheckRun(c.entries, kept, true).collisions)
            found.push_back(collision.entries);
        EXPECT_EQ(found, c.onFat) << c.entries[0] << " kept in folders";
        EXPECT_TRUE(CheckRun(c.entries, kept, false).collisions.empty()) << "elsewhere they are apart";
    }
    const std::vector<std::string> flat = {"/m/A/Intro.wav", "/m/B/intro.wav"};
    EXPECT_EQ(CheckRun(flat, OutputLayout(card), true).collisions.size(), 1u) << "all in the card's folder";
    EXPECT_TRUE(CheckRun(flat, OutputLayout(), true).collisions.empty()) << "beside the sources";
}

TEST(RunChecks, ExistingMp3sAndUnwritableNamesInOnePass)
{
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir scratch(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/checks-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const std::string d = scratch.path().toStdString();
    // A big folder, looked at by its names, and a small one, looked at name by name.
    fs::create_directories(d + "/big");
    fs::create_directories(d + "/small");
    std::vector<std::string> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back(d + "/big/" + std::to_string(i) + ".wav");
    entries.push_back(d + "/small/a.wav");
    entries.push_back(d + "/small/b.wav");
    entries.push_back(d + "/small/c.wav");
    entries.push_back(d + "/gone/x.wav");
    std::ofstream(d + "/big/7.mp3") << "x";
    fs::create_symlink(d + "/nowhere", d + "/big/42.mp3"); // replaced too, dangling or not
    std::ofstream(d + "/small/b.mp3") << "x";
    fs::create_symlink(d + "/nowhere", d + "/small/c.mp3");
    std::ofstream(d + "/big/7.MP3.txt") << "another name";

    RunCheckProgress progress;
    const RunCheckResult beside = CheckRun(entries, OutputLayout(), false, &progress);
    EXPECT_TRUE(beside.collisions.empty());
    EXPECT_EQ(beside.existing, (std::vector<size_t>{7, 42, 101, 102}));
    EXPECT_TRUE(beside.unwritable.empty());
    EXPECT_EQ(progress.done, 2 * entries.size());

    // Kept in their folders on a FAT card: the folders' and the MP3s' names that do not fit, once each.
    const std::vector<std::string> odd = {d + "/m/Vol. 2./a?.wav", d + "/m/Vol. 2./b.wav", d + "/m/ok/a?.wav",
                                          d + "/m/ok/c.wav"};
    const OutputLayout kept(OutputPlace::KeepFolders, d + "/card", odd);
    const RunCheckResult fat = CheckRun(odd, kept, true);
    EXPECT_EQ(fat.unwritable, (std::vector<std::string>{"Vol. 2.", "a?.mp3"}));
    EXPECT_TRUE(CheckRun(odd, kept, false).unwritable.empty()) << "elsewhere they are fine";
    EXPECT_TRUE(CheckRun(odd, OutputLayout(), true).unwritable.empty())
        << "beside the sources they are there";

    // A card's folder read by its names: an MP3 there in other letters is the same file.
    fs::create_directories(d + "/fatcard");
    std::ofstream(d + "/fatcard/7.MP3") << "x";
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(d + "/src/" + std::to_string(i) + ".wav");
    EXPECT_EQ(CheckRun(many, OutputLayout(d + "/fatcard"), true).existing, (std::vector<size_t>{7}));
    EXPECT_TRUE(CheckRun(many, OutputLayout(d + "/fatcard"), false).existing.empty());

    // Stopped: it says so.
    RunCheckProgress stopped;
    stopped.cancel = true;
    EXPECT_TRUE(CheckRun(entries, OutputLayout(), false, &stopped).cancelled);
}

// The lengths the run bar weighs each entry by, in list order, however many look at once; each entry
// is counted once, and once stopped the looks end.
TEST(RunChecks, LengthsOfEveryEntryInListOrder)
{
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    const auto wav = [&](const std::string& name, int seconds) {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        const std::string path = d + "/" + name;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        const std::vector<short> silence(size_t(8000) * seconds, 0);
        sf_writef_short(file, silence.data(), sf_count_t(silence.size()));
        sf_close(file);
        return path;
    };
    const std::string files[] = {wav("one.wav", 1), d + "/missing.wav", wav("three.wav", 3), d};
    const double seconds[] = {1, 0, 3, 0};
    // Enough entries for several slices, each file in turn.
    std::vector<std::string> entries;
    for (int i = 0; i < 30000; ++i)
        entries.push_back(files[i % 4]);
    for (const int threads : {1, 4}) {
        RunCheckProgress progress;
        const std::vector<double> weights = WeighEntries(entries, threads, &progress);
        ASSERT_EQ(weights.size(), entries.size());
        size_t wrong = 0;
        for (size_t i = 0; i < weights.size(); ++i)
            wrong += std::abs(weights[i] - seconds[i % 4]) > 1e-9;
        EXPECT_EQ(wrong, 0u) << threads << " at once";
        EXPECT_EQ(progress.done, entries.size());
    }
    RunCheckProgress stopped;
    stopped.cancel = true;
    EXPECT_EQ(WeighEntries(entries, 4, &stopped), std::vector<double>(entries.size(), 0));
    EXPECT_EQ(stopped.done, 0u);
}

} // namespace
