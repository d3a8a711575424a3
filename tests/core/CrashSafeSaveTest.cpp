// Saving a list in a process that is killed at random moments: the file on disk is always the
// old list or the new one, whole, and the next good save leaves no temporary file behind.
#include "core/ListFile.h"
#include "platform/Platform.h"
#include "support/ListText.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> MakeList(const std::string& prefix, int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        list.push_back("/music/" + prefix + "/track " + std::to_string(i) + ".wav");
    return list;
}

} // namespace

TEST(CrashSafeSave, AKilledSaveLeavesTheOldOrTheNewListWhole)
{
    // mkdtemp creates just the last directory of its pattern, so the parent has to exist before it
    // is called.
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    char pattern[] = TARNWICK_BUILD_DIR "/test-tmp/crash-XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why the pattern is a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string path = dir + "/music.twl";

    // The lists differ in every path and in length, so a file that is cut short or mixes the two
    // equals neither text.
    const std::vector<std::string> lists[2] = {MakeList("old", 3000), MakeList("new", 3500)};
    const std::string texts[2] = {ListFileText(lists[0]), ListFileText(lists[1])};
    ASSERT_EQ(SaveListFile(ThePlatform(), path, lists[0]), ListSaveResult::Saved);

    // Kill moments spread over about twice the time one save takes.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SaveListFile(ThePlatform(), path, lists[1]), ListSaveResult::Saved);
    const auto saveTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // In microseconds: a save of 900 gives delays from 0 to 1800. The floor of 200 keeps a spread
    // when the measured save is very short.
    std::uniform_int_distribution<long> delay(0, std::max<long>(200, 2 * saveTime.count()));

    int kills = 0;
    int attempts = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (; attempts < 300 && std::chrono::steady_clock::now() < deadline; ++attempts) {
        // Saves whichever list is not on disk, so that a save that gets through visibly changes
        // the file.
        const int next = ReadFile(path) == texts[0] ? 1 : 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SaveListFile(ThePlatform(), path, lists[next]);
            // _exit skips the exit handlers and buffered output the child inherited from the test
            // program.
            _exit(0);
        }
        // The delay is drawn in the parent, where the generator advances; each child has a copy
        // that dies with it.
        usleep(useconds_t(delay(random)));
        // A child that has finished already stays a zombie until waitpid, so its process id cannot
        // belong to another process here.
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that finished before the signal reports a normal exit and is not counted as a
        // kill.
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++kills;

        const std::string now = ReadFile(path);
        ASSERT_TRUE(now == texts[0] || now == texts[1]) << "after attempt " << attempts << " (seed " << seed
                                                        << ") the list holds " << now.size() << " bytes";
    }
    std::cout << "crash-safe save: " << kills << " of " << attempts
              << " saves killed mid-way, every list whole\n";
    RecordProperty("kills_survived", kills);
    EXPECT_GT(kills, 0) << "no save was ever interrupted; the test proved nothing";

    ASSERT_EQ(SaveListFile(ThePlatform(), path, lists[0]), ListSaveResult::Saved);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"music.twl"});
    fs::remove_all(dir);
}
