#include "platform/PrivateRuntimeDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLockName = ".lock";
constexpr size_t kRandomChars = 6;

bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A folder only this user may enter or change.
bool IsPrivateFolder(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 07777) == 0700;
}

bool HasShape(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + kRandomChars || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string RandomName(const std::string& prefix)
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string name = prefix;
    for (size_t i = 0; i < kRandomChars; ++i)
        name += kChars[pick(device)];
    return name;
}

// Removes the folder `name` in `parentFd` if it is still the one open as `dirFd`: a link or another
// folder put at its name stays.
void RemoveFolderIfSame(int parentFd, const std::string& name, int dirFd)
{
    struct stat atName {};
    struct stat open {};
    if (fstatat(parentFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(dirFd, &open) == 0 &&
        S_ISDIR(atName.st_mode) && atName.st_dev == open.st_dev && atName.st_ino == open.st_ino)
        unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// Names in the folder open as `fd`.
std::vector<std::string> Entries(int fd)
{
    std::vector<std::string> names;
    const int copy = dup(fd);
    if (copy < 0)
        return names;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return names;
    }
    rewinddir(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

void RemoveFifos(int dirFd)
{
    for (const std::string& entry : Entries(dirFd)) {
        struct stat status {};
        if (fstatat(dirFd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(status.st_mode))
            unlinkat(dirFd, entry.c_str(), 0);
    }
}

bool IsNumber(const std::string& name)
{
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether some process has the FIFO `name` in `dirFd` open. Every opener of ours opens both ways,
// so it is a reader, and opening the writing end without blocking is refused (ENXIO) exactly when
// no reader has it open, in whatever process, container or session.
bool FifoIsOpen(int dirFd, const std::string& name)
{
    const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno != ENXIO;
}

// A folder without a lock, as earlier versions left them, is a killed run's only when all of it is
// what such a run made (FIFOs named by numbers, this user's), no one has any of them open (a live
// run holds each FIFO it made open, and so does an encoder still drawing cores), and nothing was
// made or removed in it lately (a run opens each FIFO the moment it has made it).
bool IsLocklessLeftover(int dirFd, int quietSeconds)
{
    struct stat folder {};
    timespec now{};
    if (fstat(dirFd, &folder) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0 ||
        now.tv_sec - folder.st_ctim.tv_sec < quietSeconds)
        return false;
    for (const std::string& entry : Entries(dirFd)) {
        struct stat status {};
        if (!IsNumber(entry) || fstatat(dirFd, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISFIFO(status.st_mode) || status.st_uid != geteuid() || FifoIsOpen(dirFd, entry))
            return false;
    }
    return true;
}

// A killed run's folder with a lock: its lock written but held by no one.
bool SweepLocked(int parentFd, const std::string& name, int dirFd)
{
    const int lockFd = openat(dirFd, kLockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lockFd < 0)
        return false;
    struct stat lock {};
    // The owner writes its pid once it holds the lock: an empty lock may be a folder being made.
    const bool stale = fstat(lockFd, &lock) == 0 && S_ISREG(lock.st_mode) && lock.st_size > 0 &&
                       flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    if (stale) {
        RemoveFifos(dirFd);
        unlinkat(dirFd, kLockName, 0);
        RemoveFolderIfSame(parentFd, name, dirFd);
    }
    close(lockFd);
    return stale;
}

// A stale folder: only FIFOs, which no one else could have put in it, and its lock go.
bool SweepFolder(int parentFd, const std::string& name, int quietSeconds)
{
    const int dirFd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    bool swept = false;
    if (IsPrivateFolder(dirFd)) {
        struct stat lock {};
        if (fstatat(dirFd, kLockName, &lock, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            swept = SweepLocked(parentFd, name, dirFd);
        } else if (IsLocklessLeftover(dirFd, quietSeconds)) {
            RemoveFifos(dirFd);
            RemoveFolderIfSame(parentFd, name, dirFd);
            swept = true;
        }
    }
    close(dirFd);
    return swept;
}

} // namespace

std::vector<std::string> PrivateRuntimeDir::StandardParents()
{
    std::vector<std::string> parents;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const int fd = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && IsPrivateFolder(fd))
            parents.push_back(runtime);
        if (fd >= 0)
            close(fd);
    }
    const char* tmp = std::getenv("TMPDIR");
    parents.push_back(tmp && tmp[0] == '/' ? tmp : "/tmp");
    return parents;
}

std::unique_ptr<PrivateRuntimeDir> PrivateRuntimeDir::Create(const std::string& prefix,
                                                             const std::vector<std::string>& parents)
{
    if (!IsPlainName(prefix))
        return nullptr;
    for (const std::string& parent : parents.empty() ? StandardParents() : parents) {
        const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0)
            continue;
        std::string name;
        for (int attempt = 0; attempt < 100 && name.empty(); ++attempt) {
            std::string candidate = RandomName(prefix);
            if (mkdirat(parentFd, candidate.c_str(), 0700) == 0)
                name = std::move(candidate);
            else if (errno != EEXIST)
                break;
        }
        if (name.empty()) {
            close(parentFd);
            continue;
        }
        // What is at the name now is checked, not what was made: another user may have swapped it.
        const int dirFd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd >= 0 && fchmod(dirFd, 0700) == 0 && IsPrivateFolder(dirFd)) {
            const int lockFd =
                openat(dirFd, kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (lockFd >= 0 && flock(lockFd, LOCK_EX) == 0) {
                const std::string pid = std::to_string(getpid()) + "\n";
                if (write(lockFd, pid.data(), pid.size()) == ssize_t(pid.size()))
                    return std::unique_ptr<PrivateRuntimeDir>(
                        new PrivateRuntimeDir(parentFd, dirFd, lockFd, name, parent + "/" + name));
            }
            if (lockFd >= 0) {
                unlinkat(dirFd, kLockName, 0);
                close(lockFd);
            }
            RemoveFolderIfSame(parentFd, name, dirFd);
        }
        if (dirFd >= 0)
            close(dirFd);
        close(parentFd);
    }
    return nullptr;
}

int PrivateRuntimeDir::SweepStale(const std::string& prefix, const std::vector<std::string>& parents,
                                  int quietSeconds)
{
    if (!IsPlainName(prefix))
        return 0;
    int swept = 0;
    for (const std::string& parent : parents.empty() ? StandardParents() : parents) {
        const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0)
            continue;
        for (const std::string& name : Entries(parentFd)) {
            if (HasShape(name, prefix) && SweepFolder(parentFd, name, quietSeconds))
                ++swept;
        }
        close(parentFd);
    }
    return swept;
}

PrivateRuntimeDir::PrivateRuntimeDir(int parent, int dir, int lock, std::string folderName,
                                     std::string folderPath)
    : parentFd(parent), dirFd(dir), lockFd(lock), name(std::move(folderName)), path(std::move(folderPath))
{
}

PrivateRuntimeDir::~PrivateRuntimeDir()
{
    for (const std::string& entry : made)
        unlinkat(dirFd, entry.c_str(), 0);
    unlinkat(dirFd, kLockName, 0);
    RemoveFolderIfSame(parentFd, name, dirFd);
    close(lockFd);
    close(dirFd);
    close(parentFd);
}

int PrivateRuntimeDir::MakeFifo(const std::string& fifo)
{
    if (!IsPlainName(fifo) || fifo == kLockName) {
        errno = EINVAL;
        return -1;
    }
    if (mkfifoat(dirFd, fifo.c_str(), 0600) != 0)
        return -1;
    made.push_back(fifo);
    // Read and write: the open waits for no other end.
    const int fd = openat(dirFd, fifo.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        Remove(fifo);
        errno = error;
    }
    return fd;
}

int PrivateRuntimeDir::OpenForChild(const std::string& fifo) const
{
    if (std::find(made.begin(), made.end(), fifo) == made.end()) {
        errno = ENOENT;
        return -1;
    }
    // The folder is this user's alone: what is at the name is the FIFO made there. Opened both
    // ways, the open waits for no other end.
    const int fd = openat(dirFd, fifo.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode) ||
                    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

void PrivateRuntimeDir::Remove(const std::string& fifo)
{
    const auto it = std::find(made.begin(), made.end(), fifo);
    if (it == made.end())
        return;
    unlinkat(dirFd, fifo.c_str(), 0);
    made.erase(it);
}
