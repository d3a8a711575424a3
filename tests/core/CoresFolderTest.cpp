// The folder of a run's core FIFOs, where $TMPDIR is shared without the sticky bit and another user
// swaps it for a link to a folder of the user's own while an encoder runs: the run's end removes
// nothing through the link.
#include "QueueFixture.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using queuefixture::QueueTest;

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

std::set<std::string> Tree(const std::string& root)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
        names.insert(fs::relative(entry.path(), root).string());
    return names;
}

// Restores an environment variable as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char* variableName)
        : name(variableName), value(qgetenv(variableName)), was(qEnvironmentVariableIsSet(variableName))
    {
    }
    ~SavedVariable() { was ? qputenv(name, value) : qunsetenv(name); }

private:
    const char* name;
    QByteArray value;
    bool was;
};

TEST_F(QueueTest, ACoresFolderSwappedForALinkRemovesNothingThroughIt)
{
    const auto other = OtherUser();
    if (!other)
        GTEST_SKIP() << "no other user to be";
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tarnwick-swap-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const std::string top = scratch.path().toStdString();
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    const std::string shared = top + "/tmp";
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0); // no sticky bit
    const std::string precious = top + "/thesis";
    fs::create_directories(precious + "/chapter");
    for (const char* name : {"1", "2", ".lock", "thesis.tex", "chapter/notes.txt"})
        std::ofstream(precious + "/" + name) << "work of years\n";
    const std::set<std::string> before = Tree(precious);

    const SavedVariable tmp("TMPDIR"), runtime("XDG_RUNTIME_DIR"), hold("STANDIN_HOLD");
    qputenv("TMPDIR", QByteArray::fromStdString(shared));
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("STANDIN_HOLD", "1");
    AddEntries({"a.wav"});
    std::ofstream(Entry("a.wav")) << "RIFF";
    queue->Start(standin::kStandIn, {}, {}, 4);
    ASSERT_TRUE(WaitForLaunches(1));
    const std::vector<std::string> args = Launches().front().args;
    const auto pool = std::find(args.begin(), args.end(), "--core-pool");
    ASSERT_NE(pool, args.end()) << "the encoder was given no FIFO of further cores";
    const std::string folder = fs::path(pool[1]).parent_path().string();
    ASSERT_EQ(fs::path(folder).parent_path(), shared);

    const int swapped = QProcess::execute(
        QStringLiteral("setpriv"),
        {QStringLiteral("--reuid=%1").arg(*other), QStringLiteral("--regid=%1").arg(*other),
         QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mv \"$1\" \"$1.away\" && ln -s \"$2\" \"$1\""), QStringLiteral("sh"),
         QString::fromStdString(folder), QString::fromStdString(precious)});
    ASSERT_EQ(swapped, 0);
    std::ofstream(Entry("a.wav.go")).flush();
    ASSERT_TRUE(WaitForRunEnd());

    EXPECT_EQ(Tree(precious), before);
    EXPECT_TRUE(fs::is_symlink(folder)) << "another user's link is theirs to remove";
    EXPECT_TRUE(Tree(folder + ".away").empty()) << "the run's own FIFOs still go";
}

} // namespace
