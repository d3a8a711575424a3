#include "platform/PrivateRuntimeDir.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "tarnwick-cores-";

// Every path below `root`, relative, links not followed.
std::set<std::string> Tree(const std::string& root)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
        names.insert(fs::relative(entry.path(), root).string());
    return names;
}

// The ordinary account tests act as when they run as root (made on first use, kept: other test
// processes may be using it).
std::optional<uid_t> OtherUser()
{
    const char* const name = "tarnwick-tests";
    if (!getpwnam(name) && geteuid() == 0)
        QProcess::execute(QStringLiteral("useradd"),
                          {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                           QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                           QString::fromLatin1(name)});
    const passwd* user = getpwnam(name);
    if (!user || user->pw_uid == geteuid())
        return std::nullopt;
    return user->pw_uid;
}

class RuntimeDirs : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path().toStdString();
        // Reachable by the other user; shared without the sticky bit, the worst $TMPDIR there is.
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        shared = root + "/tmp";
        fs::create_directory(shared);
        ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    }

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

    QTemporaryDir scratch{QDir::tempPath() + QStringLiteral("/tarnwick-runtime-XXXXXX")};
    std::string root;
    std::string shared;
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

// Another user swaps the folder for a link to one of the user's own while the program runs (or
// after it was killed): neither the end of the run nor a later start's sweep removes anything
// through it.
TEST_F(RuntimeDirs, SwappedFolderFollowedByNothing)
{
    const auto other = OtherUser();
    if (!other)
        GTEST_SKIP() << "no other user to be";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "swept at a later start" : "removed at the end of the run");
        const std::string precious = root + (killed ? "/thesis-killed" : "/thesis");
        fs::create_directories(precious + "/chapter");
        for (const char* name : {"1", "2", ".lock", "thesis.tex", "chapter/notes.txt"})
            std::ofstream(precious + "/" + name) << "work of years\n";
        const std::set<std::string> before = Tree(precious);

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
        const int swapped = QProcess::execute(
            QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(*other), QStringLiteral("--regid=%1").arg(*other),
             QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("sh"),
             QStringLiteral("-c"), QStringLiteral("mv \"$1\" \"$1.away\" && ln -s \"$2\" \"$1\""),
             QStringLiteral("sh"), QString::fromStdString(folder), QString::fromStdString(precious)});
        ASSERT_EQ(swapped, 0);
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

} // namespace
