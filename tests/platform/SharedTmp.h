// The worst $TMPDIR there is, for tests of folders another user may tamper with: one every user may
// write to and rename in, without the sticky bit, and ordinary accounts to act as.
#pragma once

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sharedtmp {

// Every path below `root`, relative, links not followed.
inline std::set<std::string> Tree(const std::string& root)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
        names.insert(std::filesystem::relative(entry.path(), root).string());
    return names;
}

// An ordinary account that is not the one running the tests (made on first use when they run as
// root, and kept: other test processes may be using it).
inline std::optional<uid_t> OrdinaryUser(const char* name = "tarnwick-tests")
{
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

// `program` and `args` as the account `uid` (its own group, no others); the arguments of setpriv.
inline QStringList AsUser(uid_t uid, const QString& program, const QStringList& args = {})
{
    const passwd* user = getpwuid(uid);
    const gid_t group = user ? user->pw_gid : gid_t(uid);
    return QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(group),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
           args;
}

// As `uid`: renames `folder` aside (to folder.away) and puts a link to `target` at its name.
inline int SwapForLink(uid_t uid, const std::string& folder, const std::string& target)
{
    return QProcess::execute(
        QStringLiteral("setpriv"),
        AsUser(uid, QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("mv \"$1\" \"$1.away\" && ln -s \"$2\" \"$1\""),
                QStringLiteral("sh"), QString::fromStdString(folder), QString::fromStdString(target)}));
}

// A folder of the user's own that must come through untouched: files, a sub-folder, and names a
// FIFO folder holds.
inline std::set<std::string> MakePrecious(const std::string& folder)
{
    std::filesystem::create_directories(folder + "/chapter");
    for (const char* name : {"1", "2", ".lock", "thesis.tex", "chapter/notes.txt"})
        std::ofstream(folder + "/" + name) << "work of years\n";
    return Tree(folder);
}

// Root (reachable by every user) holds Shared(), a folder every user may write to without the
// sticky bit.
class SharedTmp {
public:
    SharedTmp()
    {
        EXPECT_TRUE(scratch.isValid());
        root = scratch.path().toStdString();
        EXPECT_EQ(chmod(root.c_str(), 0755), 0);
        shared = root + "/tmp";
        std::filesystem::create_directory(shared);
        EXPECT_EQ(chmod(shared.c_str(), 0777), 0);
    }

    const std::string& Root() const { return root; }
    const std::string& Shared() const { return shared; }

private:
    QTemporaryDir scratch{QDir::tempPath() + QStringLiteral("/tarnwick-shared-XXXXXX")};
    std::string root;
    std::string shared;
};

// Restores an environment variable as it was.
class SavedVariable {
public:
    explicit SavedVariable(const char* variableName)
        : name(variableName), value(qgetenv(variableName)), was(qEnvironmentVariableIsSet(variableName))
    {
    }
    ~SavedVariable() { was ? qputenv(name, value) : qunsetenv(name); }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    const char* name;
    QByteArray value;
    bool was;
};

} // namespace sharedtmp
