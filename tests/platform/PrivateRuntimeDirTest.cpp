#include "platform/PrivateRuntimeDir.h"

#include "SharedTmp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace sharedtmp;

constexpr const char* kPrefix = "tarnwick-cores-";

class RuntimeDirs : public testing::Test {
protected:
    // A folder of the shape a killed program leaves: its lock written but held by nobody.
    std::string Leftover(const std::string& name, mode_t mode = 0700, bool locked = true) const
    {
        const std::string folder = shared + "/" + name;
        fs::create_directory(folder);
        if (locked)
            std::ofstream(folder + "/.lock") << "4242\n";
        mkfifo((folder + "/1").c_str(), 0600);
        chmod(folder.c_str(), mode);
        return folder;
    }

    const SharedTmp tmp;
    const std::string& root = tmp.Root();
    const std::string& shared = tmp.Shared();
};

TEST_F(RuntimeDirs, MadePrivateAndRemovedWhole)
{
    auto dir = PrivateRuntimeDir::Create(kPrefix, {shared});
    ASSERT_TRUE(dir);
    const std::string path = dir->Path();
    EXPECT_EQ(fs::path(path).parent_path(), shared);
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());

    const int fd = dir->MakeFifo("1");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "+", 1), 1); // opened both ways: nothing waits for another end
    close(fd);
    ASSERT_EQ(lstat((path + "/1").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_LT(dir->MakeFifo("../escape"), 0);
    EXPECT_FALSE(fs::exists(shared + "/escape"));

    // A live folder is no leftover.
    EXPECT_EQ(PrivateRuntimeDir::SweepStale(kPrefix, {shared}), 0);
    EXPECT_TRUE(fs::exists(path + "/1"));
    dir.reset();
    EXPECT_TRUE(Tree(shared).empty());
}

TEST_F(RuntimeDirs, RuntimeFolderOnlyWhenPrivate)
{
    const std::string runtime = root + "/run";
    fs::create_directory(runtime);
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = savedRuntime ? savedRuntime : "";
    const char* savedTmp = std::getenv("TMPDIR");
    const std::string keptTmp = savedTmp ? savedTmp : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", shared.c_str(), 1);
    chmod(runtime.c_str(), 0700);
    const auto privateParents = PrivateRuntimeDir::StandardParents();
    chmod(runtime.c_str(), 0755);
    const auto openParents = PrivateRuntimeDir::StandardParents();
    savedRuntime ? setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    savedTmp ? setenv("TMPDIR", keptTmp.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_EQ(privateParents, (std::vector<std::string>{runtime, shared}));
    EXPECT_EQ(openParents, std::vector<std::string>{shared});
}

// Only this user's folders of its own shape whose owner is gone are removed, and of them only
// what the program puts there.
TEST_F(RuntimeDirs, SweepRemovesOnlyLeftoversOfItsOwn)
{
    const std::string stale = Leftover("tarnwick-cores-aB3xY9");
    const std::string staleWithMore = Leftover("tarnwick-cores-q1w2e3");
    std::ofstream(staleWithMore + "/notes.txt") << "mine";
    const std::string unlocked = Leftover("tarnwick-cores-zzzzzz", 0700, false);
    const std::string open = Leftover("tarnwick-cores-OPENed", 0755);
    const std::string otherShape = Leftover("tarnwick-cores-toolong1");
    const auto live = PrivateRuntimeDir::Create(kPrefix, {shared});
    ASSERT_TRUE(live);
    ASSERT_GE(live->MakeFifo("7"), 0);

    EXPECT_EQ(PrivateRuntimeDir::SweepStale(kPrefix, {shared}), 2);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(Tree(staleWithMore), std::set<std::string>{"notes.txt"}) << "only FIFOs and the lock go";
    for (const std::string& kept : {unlocked, open, otherShape})
        EXPECT_EQ(Tree(kept).count("1"), 1u) << kept;
    EXPECT_TRUE(fs::exists(live->Path() + "/7"));
}

// Earlier versions made the folder without a lock. Such a folder goes only when it is all a run
// of theirs made, FIFOs named by numbers, none open anywhere (a live run holds each of its own),
// and nothing in it has changed for a while.
TEST_F(RuntimeDirs, LocklessFoldersGoOnlyWhenNothingHasThemOpen)
{
    const std::string old = Leftover("tarnwick-cores-old111", 0700, false);
    mkfifo((old + "/12").c_str(), 0600);
    const std::string empty = Leftover("tarnwick-cores-empty1", 0700, false);
    fs::remove(empty + "/1");
    const std::string live = Leftover("tarnwick-cores-live11", 0700, false);
    const int held = open((live + "/1").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); // as a run holds it
    ASSERT_GE(held, 0);
    const std::string notes = Leftover("tarnwick-cores-notes1", 0700, false);
    std::ofstream(notes + "/notes.txt") << "mine";
    const std::string named = Leftover("tarnwick-cores-named1", 0700, false);
    mkfifo((named + "/x").c_str(), 0600);
    const std::string linked = Leftover("tarnwick-cores-link11", 0700, false);
    fs::create_symlink(root, linked + "/2");
    const std::string nested = Leftover("tarnwick-cores-dir111", 0700, false);
    fs::create_directory(nested + "/3");
    const std::string open = Leftover("tarnwick-cores-open11", 0755, false);
    const std::vector<std::string> kept = {live, notes, named, linked, nested, open};
    std::map<std::string, std::set<std::string>> before;
    for (const std::string& folder : kept)
        before[folder] = Tree(folder);

    EXPECT_EQ(PrivateRuntimeDir::SweepStale(kPrefix, {shared}), 0) << "just changed: a run may be making it";
    EXPECT_TRUE(fs::exists(old + "/12"));
    EXPECT_TRUE(fs::exists(empty));

    EXPECT_EQ(PrivateRuntimeDir::SweepStale(kPrefix, {shared}, 0), 2);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(empty));
    for (const std::string& folder : kept)
        EXPECT_EQ(Tree(folder), before[folder]) << folder;
    close(held);
}

// Another user swaps the folder for a link to one of the user's own while the program runs (or
// after it was killed): neither the end of the run nor a later start's sweep removes anything
// through it.
TEST_F(RuntimeDirs, SwappedFolderFollowedByNothing)
{
    const auto other = OrdinaryUser();
    if (!other)
        GTEST_SKIP() << "no other user to be";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "swept at a later start" : "removed at the end of the run");
        const std::string precious = root + (killed ? "/thesis-killed" : "/thesis");
        const std::set<std::string> before = MakePrecious(precious);

        std::unique_ptr<PrivateRuntimeDir> dir;
        std::string folder;
        if (killed) {
            folder = Leftover("tarnwick-cores-K1LLed");
        } else {
            dir = PrivateRuntimeDir::Create(kPrefix, {shared});
            ASSERT_TRUE(dir);
            folder = dir->Path();
            for (const char* fifo : {"1", "2"})
                ASSERT_GE(dir->MakeFifo(fifo), 0);
        }
        ASSERT_EQ(SwapForLink(*other, folder, precious), 0);
        if (killed) {
            EXPECT_EQ(PrivateRuntimeDir::SweepStale(kPrefix, {shared}), 0);
        }
        dir.reset();
        EXPECT_EQ(Tree(precious), before);
        EXPECT_TRUE(fs::is_symlink(folder));
        fs::remove(folder);
        if (!killed) {
            EXPECT_TRUE(Tree(folder + ".away").empty()) << "the run's own FIFOs still go";
        }
        fs::remove_all(folder + ".away");
    }
}

// Two ordinary users: one runs the program, whose $TMPDIR is shared without the sticky bit; the other
// swaps the FIFO folder for a link to a folder of FIFOs of their own after the run has started and
// before the encoder opens what it was given. The encoder still draws from the run's own FIFO, and
// nothing of the other user's is opened or changed.
TEST_F(RuntimeDirs, AnEncoderHandedItsFifoTalksToItWhateverBecomesOfTheFolder)
{
    const auto user = OrdinaryUser();
    const auto other = OrdinaryUser("tarnwick-peer");
    if (!user || !other || geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two ordinary users";
    // The user's files, and an encoder that opens its FIFO of cores only at the test's word and
    // says what it opened and whether a core was there.
    const std::string home = root + "/home";
    fs::create_directory(home);
    ASSERT_EQ(chown(home.c_str(), *user, gid_t(-1)), 0);
    // Long enough for a core more than the one it starts on: a minute of 8 kHz 8-bit silence.
    const std::string input = home + "/song.wav";
    {
        const uint32_t bytes = 60 * 8000;
        auto le = [](uint32_t value, int size) {
            std::string out;
            for (int i = 0; i < size; ++i)
                out += char((value >> (8 * i)) & 0xff);
            return out;
        };
        std::ofstream(input, std::ios::binary)
            << "RIFF" << le(36 + bytes, 4) << "WAVEfmt " << le(16, 4) << le(1, 2) << le(1, 2) << le(8000, 4)
            << le(8000, 4) << le(1, 2) << le(8, 2) << "data" << le(bytes, 4) << std::string(bytes, '\x80');
    }
    ASSERT_EQ(chown(input.c_str(), *user, gid_t(-1)), 0);
    const std::string encoder = root + "/encoder";
    std::ofstream(encoder) << R"(#!/bin/bash
for ((i = 1; i < $#; i++)); do
    if [[ ${!i} == --core-pool ]]; then next=$((i + 1)); pool=${!next}; fi
done
input=${!#}
until [[ -e $input.go ]]; do sleep 0.01; done
exec 8<>"$pool" || exit 3
stat -L -c %d:%i /proc/$$/fd/8 >"$input.opened"
if read -r -t 60 -N 1 _ <&8; then echo drew >>"$input.opened"; printf + >&8; fi
)";
    ASSERT_EQ(chmod(encoder.c_str(), 0755), 0);
    // The other user's FIFOs, of every name the run may give its first, open to all.
    const std::string decoy = root + "/decoy";
    fs::create_directory(decoy);
    for (const char* name : {"0", "1", "2"}) {
        const std::string fifo = decoy + "/" + name;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
        ASSERT_EQ(chown(fifo.c_str(), *other, gid_t(-1)), 0);
    }
    ASSERT_EQ(chown(decoy.c_str(), *other, gid_t(-1)), 0);
    const std::set<std::string> decoyBefore = Tree(decoy);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(shared));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TARNWICK_CHILD_MODE"), QStringLiteral("encode-with-cores"));
    environment.insert(QStringLiteral("TARNWICK_CHILD_ARGS"), QString::fromStdString(encoder + "\n" + input));
    environment.insert(QStringLiteral("TARNWICK_CHILD_OUTPUT"), QString::fromStdString(home + "/child"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral("setpriv"), AsUser(*user, QCoreApplication::applicationFilePath()));
    ASSERT_TRUE(program.waitForStarted());

    // The run's folder holds its lock and a FIFO once the encoder has started.
    std::string folder, fifo;
    const bool made = QTest::qWaitFor(
        [&] {
            for (const std::string& name : Tree(shared)) {
                const fs::path path(name);
                if (path.has_parent_path() && path.filename() != ".lock") {
                    folder = shared + "/" + path.parent_path().string();
                    fifo = path.filename().string();
                    return true;
                }
            }
            return false;
        },
        60000);
    if (!made)
        program.kill();
    ASSERT_TRUE(made) << "the run made no FIFO of cores";
    struct stat real {};
    ASSERT_EQ(lstat((folder + "/" + fifo).c_str(), &real), 0);
    ASSERT_TRUE(S_ISFIFO(real.st_mode));
    ASSERT_EQ(SwapForLink(*other, folder, decoy), 0);
    std::ofstream(input + ".go").flush();
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);

    std::ifstream opened(input + ".opened");
    std::string what, drew;
    std::getline(opened, what);
    std::getline(opened, drew);
    EXPECT_EQ(what, std::to_string(real.st_dev) + ":" + std::to_string(real.st_ino))
        << "the encoder opened another FIFO than the run's";
    EXPECT_EQ(drew, "drew") << "the core the run gave never reached the encoder";
    EXPECT_EQ(Tree(decoy), decoyBefore);
    for (const std::string& name : decoyBefore) {
        const int fd = open((decoy + "/" + name).c_str(), O_RDWR | O_NONBLOCK);
        char byte = 0;
        EXPECT_EQ(read(fd, &byte, 1), -1) << name << " of the other user's was written to";
        close(fd);
    }
    EXPECT_TRUE(fs::is_symlink(folder)) << "another user's link is theirs to remove";
    fs::remove(folder);
    EXPECT_TRUE(Tree(folder + ".away").empty()) << "the run's own FIFOs still go";
    fs::remove_all(folder + ".away");
}

} // namespace
