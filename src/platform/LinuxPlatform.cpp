#include "platform/LinuxPlatform.h"

#include "Tarnwick.h"
#include "platform/CleanSpawn.h"
#include "platform/DesktopNotices.h"
#include "platform/MimeDatabase.h"
#include "platform/PathEncoding.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace {

std::string AttrKey(const std::string& name)
{
    return "user." + name;
}

// Whether a process other than `leader` of its process group is still running (not a zombie).
bool GroupHasOthers(pid_t leader)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*entry->d_name == '\0' || *end != '\0' || pid == leader)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, group = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) == 3 &&
            group == leader && state != 'Z') {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace

Platform& ThePlatform()
{
    return LinuxPlatform::Instance();
}

LinuxPlatform& LinuxPlatform::Instance()
{
    // Never destroyed: a running encoder outlives the program, and nothing of ours must touch it
    // or the event dispatcher during static destruction.
    static LinuxPlatform* instance = new LinuxPlatform;
    return *instance;
}

LinuxPlatform::~LinuxPlatform() = default;

void LinuxPlatform::OverrideExecutablePath(std::string path)
{
    executableOverride = std::move(path);
}

void LinuxPlatform::SetOpener(Opener newOpener)
{
    opener = std::move(newOpener);
}

std::string LinuxPlatform::ExecutablePath() const
{
    if (!executableOverride.empty())
        return executableOverride;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

int LinuxPlatform::Launch(const std::string& executable, const std::vector<std::string>& args, pid_t* pid,
                          int output, int handed)
{
    return Spawn(executable, args, false, true, output, pid, handed);
}

int LinuxPlatform::Spawn(const std::string& executable, const std::vector<std::string>& args, bool searchPath,
                         bool notify, int output, pid_t* pidOut, int handed)
{
    pid_t pid = 0;
    const int status = CleanSpawn(executable, args, searchPath, output, &pid, handed);
    if (status != 0)
        return status;

    const int pidfd = pidfd_open(pid, 0);
    if (pidfd < 0) {
        // A process we cannot follow would never be reported or reaped: take it back.
        const int error = errno;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return error;
    }

    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->pidfd = pidfd;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(executable, error);
    child->executable = error ? executable : resolved.string();
    child->notify = notify;
    child->notifier = new QSocketNotifier(pidfd, QSocketNotifier::Read, this);
    connect(child->notifier, &QSocketNotifier::activated, this, [this, pid] { Reap(pid); });
    children[pid] = std::move(child);

    if (pidOut)
        *pidOut = pid;
    return 0;
}

void LinuxPlatform::Reap(pid_t pid)
{
    const auto found = children.find(pid);
    if (found == children.end())
        return;
    Child& child = *found->second;

    siginfo_t info{};
    if (child.killed) {
        // The group was killed: its other processes may still be finishing a call (deleting a file on
        // a slow share, say). The leader stays unreaped until they are gone, so that no process can
        // take the group's id, and whoever hears of its end finds nothing of it still at work.
        if (waitid(P_PIDFD, id_t(child.pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0 &&
            GroupHasOthers(pid)) {
            child.notifier->setEnabled(false);
            QTimer::singleShot(5, this, [this, pid] { Reap(pid); });
            return;
        }
        info = {};
    }
    if (waitid(P_PIDFD, id_t(child.pidfd), &info, WEXITED | WNOHANG) == 0) {
        if (info.si_pid == 0)
            return; // not ended yet
    } else if (errno == EINTR) {
        return; // the notifier fires again
    }
    // ECHILD: someone else reaped it; it has ended all the same, how is unknown.

    int exitStatus = 0;
    int termSignal = 0;
    if (info.si_code == CLD_EXITED)
        exitStatus = info.si_status;
    else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        termSignal = info.si_status;

    child.notifier->setEnabled(false);
    child.notifier->deleteLater();
    close(child.pidfd);
    const bool notify = child.notify;
    const std::string executable = std::move(child.executable);
    std::function<void(int)> exited = std::move(child.exited);
    children.erase(found);

    // Queued: whoever hears may open a modal alert, which must not run inside the notifier's signal.
    if (exited)
        QMetaObject::invokeMethod(
            this, [exited = std::move(exited), exitStatus] { exited(exitStatus); }, Qt::QueuedConnection);

    // Told once the child is gone from the table, so that whoever hears it may launch the next.
    if (notify)
        emit processes.Ended(pid, executable, exitStatus, termSignal);
}

int LinuxPlatform::Kill(pid_t pid)
{
    const auto found = children.find(pid);
    if (found == children.end())
        return ESRCH;
    Child& child = *found->second;
    // Unreaped, the leader keeps its id, and so its group's: the signal reaches no stranger.
    if (kill(-pid, SIGKILL) == 0) {
        child.killed = true;
        return 0;
    }
    return pidfd_send_signal(child.pidfd, SIGKILL, nullptr, 0) == 0 ? 0 : errno;
}

int LinuxPlatform::ReadAttr(const std::string& path, const std::string& name, std::string* value) const
{
    const std::string key = AttrKey(name);
    for (;;) {
        const ssize_t size = getxattr(path.c_str(), key.c_str(), nullptr, 0);
        if (size < 0)
            return errno;
        std::string bytes(size_t(size), '\0');
        const ssize_t got = getxattr(path.c_str(), key.c_str(), bytes.data(), bytes.size());
        if (got < 0) {
            if (errno == ERANGE)
                continue; // it grew between the two calls
            return errno;
        }
        bytes.resize(size_t(got));
        if (value)
            *value = std::move(bytes);
        return 0;
    }
}

int LinuxPlatform::WriteAttr(const std::string& path, const std::string& name, const std::string& value)
{
    return setxattr(path.c_str(), AttrKey(name).c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

bool LinuxPlatform::IsWritable(const std::string& path) const
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    // The superuser may write anything, but a file nobody may write is meant to stay as it is.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // Covers read-only mounts and immutable files too.
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string LinuxPlatform::FileType(const std::string& path) const
{
    std::string type;
    if (ReadAttr(path, "mime_type", &type) == 0) {
        type.resize(std::min(type.size(), type.find('\0')));
        if (!type.empty())
            return type;
    }

    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return {};
    const QMimeType byName = QMimeDatabase().mimeTypeForFile(FromPath(path), QMimeDatabase::MatchExtension);
    if (!byName.isValid() || byName.isDefault())
        return {};
    return byName.name().toStdString();
}

int LinuxPlatform::SetFileType(const std::string& path, const std::string& type)
{
    return WriteAttr(path, "mime_type", type);
}

void LinuxPlatform::Notify(const std::string& summary, const std::string& body)
{
    if (!notices)
        notices = std::make_unique<DesktopNotices>(QString::fromLatin1(DESKTOP_ENTRY_ID));
    notices->Notify(QString::fromStdString(summary), QString::fromStdString(body));
}

void LinuxPlatform::ShowLauncherProgress(double fraction, bool visible)
{
    if (!notices)
        notices = std::make_unique<DesktopNotices>(QString::fromLatin1(DESKTOP_ENTRY_ID));
    notices->SetLauncherProgress(fraction, visible);
}

bool LinuxPlatform::OpenDocument(const std::string& path, std::function<void()> unopened)
{
    return Open(FileUrl(path), std::move(unopened));
}

bool LinuxPlatform::OpenUrl(const std::string& url)
{
    return Open(QUrl(QString::fromStdString(url)), {});
}

bool LinuxPlatform::Open(const QUrl& url, std::function<void()> unopened)
{
    // A relative address names nothing a desktop can open, and must not reach xdg-open as an option.
    if (!url.isValid() || url.isRelative())
        return false;
    if (opener)
        return opener(url);
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    pid_t pid = 0;
    if (Spawn("xdg-open", {address}, true, false, -1, &pid) != 0)
        return false;
    // xdg-open exits non-zero when it found nothing to open the address with (3) or that failed (4).
    // Killed by a signal, it was stopped on purpose, and nothing is said.
    if (unopened)
        children.at(pid)->exited = [unopened = std::move(unopened)](int exitStatus) {
            if (exitStatus != 0)
                unopened();
        };
    return true;
}

bool LinuxPlatform::IsMimeTypeInstalled(const std::string& type) const
{
    return mimedb::IsInstalled(type);
}

int LinuxPlatform::InstallMimeType(const MimeTypeDefinition& definition)
{
    return mimedb::Install(definition);
}

int LinuxPlatform::DeleteMimeType(const std::string& type)
{
    return mimedb::Delete(type);
}
