// The checks before a run over real folders: MP3s already there, found one by one and by a
// folder's names alike, and names a FAT card cannot hold.
#include "core/RunChecks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(RunChecks, NamesAFatCardCannotHold)
{
    const struct {
        const char* name;
        bool fits;
    } cases[] = {
        {"01 Intro.mp3", true}, {"Caf\xc3\xa9", true},  {"AC/DC? No", false}, {"a:b", false},
        {"say \"hi\"", false},  {"*", false},           {"<x>", false},       {"a|b", false},
        {"back\\slash", false}, {"line\nbreak", false}, {"tab\there", false}, {"Vol. 2.", false},
        {"trailing ", false},   {".hidden", true},      {"\xff", true},       {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitsFatName(c.name), c.fits) << c.name;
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

    // Stopped: it says so.
    RunCheckProgress stopped;
    stopped.cancel = true;
    EXPECT_TRUE(CheckRun(entries, OutputLayout(), false, &stopped).cancelled);
}

} // namespace
