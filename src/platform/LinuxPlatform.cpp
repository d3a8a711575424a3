#include "platform/LinuxPlatform.h"

#include "Tarnwick.h"
#include "platform/CleanSpawn.h"
#include "platform/DesktopNotices.h"
#include "platform/MimeDatabase.h"
#include "platform/PathEncoding.h"

#include <QFile>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace {

// Linux sorts attributes by namespace, and ordinary programs keep theirs under "user.":
// "mime_type" is stored as "user.mime_type".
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

// The executable a process runs, as its end names it: links followed.
std::string Resolved(const std::string& executable)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(executable, error);
    return error ? executable : resolved.string();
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

// Defined here, where DesktopNotices is a complete type; the header only declares it, and
// unique_ptr needs the whole type to delete it.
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
    // With an error_code read_symlink does not throw; a failure comes back as an empty string.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

int LinuxPlatform::Launch(const std::string& executable, const std::vector<std::string>& args, pid_t* pid,
                          int output, int handed, bool ownSession)
{
    return Spawn(executable, args, false, true, output, pid, handed, ownSession);
}

int LinuxPlatform::Spawn(const std::string& executable, const std::vector<std::string>& args, bool searchPath,
                         bool notify, int output, pid_t* pidOut, int handed, bool ownSession,
                         std::function<void(int)> exited)
{
    pid_t pid = 0;
    const int status = CleanSpawn(executable, args, searchPath, output, &pid, handed, ownSession);
    if (status != 0)
        return status;
    const std::lock_guard<std::mutex> held(lock);
    if (const int error = Follow(pid, Resolved(executable), notify, std::move(exited)))
        return error;
    if (pidOut)
        *pidOut = pid;
    return 0;
}

int LinuxPlatform::Follow(pid_t pid, const std::string& executable, bool notify,
                          std::function<void(int)> exited)
{
    static std::once_flag started;
    std::call_once(started, [this] {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        waiter = std::thread([this] {
            pthread_setname_np(pthread_self(), "tarnwick-reap");
            Wait();
        });
    });
    const int pidfd = pidfd_open(pid, 0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = uint64_t(pid);
    if (pidfd < 0 || epoll_ctl(epoll, EPOLL_CTL_ADD, pidfd, &event) != 0) {
        // A process we cannot follow would never be reported or reaped: take it back.
        const int error = errno;
        if (pidfd >= 0)
            close(pidfd);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return error;
    }
    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->pidfd = pidfd;
    child->executable = executable;
    child->notify = notify;
    child->exited = std::move(exited);
    children[pid] = std::move(child);
    return 0;
}

void LinuxPlatform::MakeReady(const std::string& executable, const std::vector<std::string>& args, int output,
                              int handed, bool ownSession, const std::vector<pid_t>& after,
                              std::function<bool()> wanted)
{
    auto made = std::make_unique<Ready>();
    made->executable = executable;
    made->resolved = Resolved(executable);
    made->args = args;
    made->output = output;
    made->handed = handed;
    made->ownSession = ownSession;
    made->after = after;
    made->wanted = std::move(wanted);
    const std::lock_guard<std::mutex> held(lock);
    ready = std::move(made);
}

int LinuxPlatform::TakeReady(bool start, pid_t* pid)
{
    const std::lock_guard<std::mutex> held(lock);
    if (!ready)
        return -1;
    if (!ready->tried && start)
        StartReadyLocked();
    const int status = ready->tried ? ready->status : -1;
    if (status == 0 && pid)
        *pid = ready->pid;
    ready.reset();
    return status;
}

void LinuxPlatform::StartReadyLocked()
{
    ready->tried = true;
    pid_t pid = 0;
    ready->status = CleanSpawn(ready->executable, ready->args, false, ready->output, &pid, ready->handed,
                               ready->ownSession);
    if (ready->status == 0)
        ready->status = Follow(pid, ready->resolved, true, {});
    if (ready->status == 0)
        ready->pid = pid;
}

void LinuxPlatform::Wait()
{
    std::vector<pid_t> due;
    for (;;) {
        // A killed group that lives on is looked at again after a while, longer each time.
        int timeout = -1;
        {
            const std::lock_guard<std::mutex> held(lock);
            const auto now = std::chrono::steady_clock::now();
            for (const auto& [pid, child] : children) {
                if (child->lookAfterMs == 0)
                    continue;
                const auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(child->lookAgain - now).count();
                timeout = timeout < 0 ? int(std::max<long>(0, wait))
                                      : std::min(timeout, int(std::max<long>(0, wait)));
            }
        }
        epoll_event events[32];
        const int count = epoll_wait(epoll, events, 32, timeout);
        due.clear();
        for (int i = 0; i < count; ++i)
            due.push_back(pid_t(events[i].data.u64));
        {
            const std::lock_guard<std::mutex> held(lock);
            const auto now = std::chrono::steady_clock::now();
            for (const auto& [pid, child] : children)
                if (child->lookAfterMs > 0 && child->lookAgain <= now)
                    due.push_back(pid);
        }
        for (const pid_t pid : due)
            Reap(pid);
    }
}

bool LinuxPlatform::Reap(pid_t pid)
{
    int pidfd = -1;
    bool killed = false;
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto found = children.find(pid);
        if (found == children.end())
            return false;
        pidfd = found->second->pidfd;
        killed = found->second->killed;
    }
    siginfo_t info{};
    if (killed) {
        // The group was killed: its other processes may still be finishing a call (deleting a file on
        // a slow share, say). The leader stays unreaped until they are gone, so that no process can
        // take the group's id, and whoever hears of its end finds nothing of it still at work. Only
        // this thread reaps, so the leader's id holds while the group is looked at.
        if (waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0 &&
            GroupHasOthers(pid)) {
            const std::lock_guard<std::mutex> held(lock);
            Child& child = *children.at(pid);
            if (child.lookAfterMs == 0)
                epoll_ctl(epoll, EPOLL_CTL_DEL, pidfd, nullptr); // it stays readable
            child.lookAfterMs = std::min(std::max(1, child.lookAfterMs * 2), 32);
            child.lookAgain = std::chrono::steady_clock::now() + std::chrono::milliseconds(child.lookAfterMs);
            return false;
        }
        info = {};
    }

    std::unique_lock<std::mutex> held(lock);
    const auto found = children.find(pid);
    Child& child = *found->second;
    if (child.killed != killed)
        return false; // killed meanwhile: its pidfd is still watched, and tells again
    if (waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG) == 0) {
        if (info.si_pid == 0)
            return false; // not ended yet
    } else if (errno == EINTR) {
        return false; // the pidfd tells again
    }
    // ECHILD: someone else reaped it; it has ended all the same, how is unknown.

    int exitStatus = 0;
    int termSignal = 0;
    if (info.si_code == CLD_EXITED)
        exitStatus = info.si_status;
    else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        termSignal = info.si_status;

    if (child.lookAfterMs == 0)
        epoll_ctl(epoll, EPOLL_CTL_DEL, pidfd, nullptr);
    close(pidfd);
    const bool notify = child.notify;
    std::string executable = std::move(child.executable);
    std::function<void(int)> exited = std::move(child.exited);
    children.erase(found);
    // The next encoder starts now, not once the event loop has heard of this end.
    if (ready && !ready->tried &&
        std::find(ready->after.begin(), ready->after.end(), pid) != ready->after.end() &&
        (!ready->wanted || ready->wanted()))
        StartReadyLocked();
    held.unlock();

    // Whoever hears may open a modal alert, or launch the next: in the event loop, once the child is
    // gone from the table.
    QMetaObject::invokeMethod(
        this,
        [this, pid, notify, executable = std::move(executable), exited = std::move(exited), exitStatus,
         termSignal] {
            if (exited)
                exited(exitStatus);
            if (notify)
                emit processes.Ended(pid, executable, exitStatus, termSignal);
        },
        Qt::QueuedConnection);
    return true;
}

int LinuxPlatform::Kill(pid_t pid)
{
    const std::lock_guard<std::mutex> held(lock);
    const auto found = children.find(pid);
    if (found == children.end())
        return ESRCH;
    Child& child = *found->second;
    // Unreaped, the leader keeps its id, and so its group's: the signal reaches no stranger. The
    // table holds it until it is reaped, and is looked at under the same lock.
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
        // A size of 0 asks only for the length. `value` may be null when the caller just wants to
        // know whether the attribute can be read.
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
        // The value may also have shrunk between the calls, so the length actually read counts.
        bytes.resize(size_t(got));
        if (value)
            *value = std::move(bytes);
        return 0;
    }
}

int LinuxPlatform::WriteAttr(const std::string& path, const std::string& name, const std::string& value)
{
    // Flags of 0 create the attribute or replace an existing one.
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
    // xdg-open exits non-zero when it found nothing to open the address with (3) or that failed (4).
    // Killed by a signal, it was stopped on purpose, and nothing is said.
    std::function<void(int)> exited;
    if (unopened)
        exited = [unopened = std::move(unopened)](int exitStatus) {
            if (exitStatus != 0)
                unopened();
        };
    pid_t pid = 0;
    return Spawn("xdg-open", {address}, true, false, -1, &pid, -1, true, std::move(exited)) == 0;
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
