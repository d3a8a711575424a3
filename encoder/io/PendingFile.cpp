#include "PendingFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gogo {

namespace {

constexpr int cleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The temporary name the signal handlers remove. Set and cleared only with those signals blocked,
// so a handler never sees half a name.
char armedPath[PATH_MAX];
volatile sig_atomic_t armed = 0;

void removeAndDie(int sig)
{
    if (armed)
        unlink(armedPath);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    raise(sig); // delivered when the handler returns: the parent sees the signal, as it sent it
}

class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : cleanupSignals)
            sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t old_;
};

// Callers hold a SignalBlock.
void arm(const std::string& path)
{
    if (path.size() >= sizeof armedPath)
        return; // too long for the handler; the normal paths still remove it
    std::memcpy(armedPath, path.c_str(), path.size() + 1);
    armed = 1;
}

void disarm()
{
    armed = 0;
}

std::string directoryOf(const std::string& target)
{
    const std::string dir = std::filesystem::path(target).parent_path().string();
    return dir.empty() ? std::string(".") : dir;
}

// Every temporary name ends in this and six random letters or digits; only such files are swept.
constexpr std::string_view temporaryMark = ".gogo-";
// And every temporary file starts with this until its commit: a file a person made does not.
constexpr std::string_view contentMark = "gogo unfinished\n";
constexpr size_t randomLength = 6;

size_t nameMax(const std::string& dir)
{
    const long max = pathconf(dir.c_str(), _PC_NAME_MAX);
    return max > 0 ? size_t(max) : size_t(NAME_MAX);
}

// ".NAME.gogo-", with NAME shortened where the whole would pass the file system's name limit: a
// target name the file system takes must not fail for its temporary's sake.
std::string temporaryPrefix(const std::string& target)
{
    const std::string dir = directoryOf(target);
    std::string name = std::filesystem::path(target).filename().string();
    const size_t limit = nameMax(dir);
    const size_t room = limit - std::min(limit, 1 + temporaryMark.size() + randomLength);
    if (name.size() > room) {
        name.resize(room);
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back(); // no half UTF-8 character
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0)
            name.pop_back();
    }
    return dir + "/." + name + std::string(temporaryMark);
}

bool isTemporaryName(std::string_view name)
{
    const size_t tail = temporaryMark.size() + randomLength;
    if (name.size() <= tail || name.front() != '.')
        return false;
    const std::string_view mark = name.substr(name.size() - tail, temporaryMark.size());
    const std::string_view random = name.substr(name.size() - randomLength);
    return mark == temporaryMark && std::all_of(random.begin(), random.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// A running gogo holds a lock on its temporary file, which the kernel drops however gogo ends. So a
// temporary that can be locked belongs to nobody: a run killed outright (SIGKILL) left it. Where the
// file system cannot lock, every temporary stays: one in use is never removed.
bool startsWithMark(int fd)
{
    char start[contentMark.size()];
    return pread(fd, start, sizeof start, 0) == ssize_t(sizeof start) &&
           std::string_view(start, sizeof start) == contentMark;
}

void removeIfAbandoned(int dirFd, const char* name)
{
    const int fd = openat(dirFd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && startsWithMark(fd) &&
        fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        unlinkat(dirFd, name, 0);
    close(fd);
}

void sweepAbandoned(const std::string& dir)
{
    DIR* stream = opendir(dir.c_str());
    if (!stream)
        return;
    while (const dirent* entry = readdir(stream)) {
        if (isTemporaryName(entry->d_name))
            removeIfAbandoned(dirfd(stream), entry->d_name);
    }
    closedir(stream);
}

// Marks fd as in use. False when someone else holds it: a sweep that is about to remove the file.
bool lockInUse(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

bool stillNamed(int fd, const std::string& path)
{
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

std::string randomSuffix()
{
    static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof chars - 2);
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = chars[pick(generator)];
    return suffix;
}

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

void PendingFile::installSignalCleanup()
{
    for (const int sig : cleanupSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue; // started to ignore it (nohup): keep it that way
        struct sigaction action {};
        action.sa_handler = removeAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : cleanupSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(sig, &action, nullptr);
    }
    // Past a file size limit, a write then fails like one to a full disk and is cleaned up, instead
    // of the signal killing us with a named temporary file in place.
    signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<PendingFile> PendingFile::create(const std::string& target, std::string& error)
{
    const std::string dir = directoryOf(target);
    // What would fail only the rename at the very end fails now, before any encoding.
    struct stat existing {};
    int problem = 0;
    if (lstat(target.c_str(), &existing) == 0) {
        // The rename would replace a file this user may not write; the lame program, which writes into
        // it, fails there, and so do we.
        if (S_ISDIR(existing.st_mode))
            problem = EISDIR;
        else if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 &&
                 (errno == EACCES || errno == EPERM))
            problem = errno;
    } else if (errno != ENOENT)
        problem = errno; // a name too long for the file system, most often
    if (problem != 0) {
        error = "cannot write the MP3 as " + target + ": " + std::strerror(problem);
        return nullptr;
    }
    // Naming the unnamed file at commit needs /proc.
    if (access("/proc/self/fd", X_OK) == 0) {
        const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            lockInUse(fd); // nobody can see it yet; the lock stays with it once it has a name
            std::unique_ptr<PendingFile> file(new PendingFile(target, fd, {}));
            if (!file->writeAll(reinterpret_cast<const unsigned char*>(contentMark.data()),
                                contentMark.size(), 0, error))
                return nullptr;
            return file;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = "cannot create a file in " + dir + ": " + std::strerror(errno);
            return nullptr;
        }
    }

    // Named files are left behind only where named files are made.
    sweepAbandoned(dir);
    std::unique_ptr<PendingFile> file;
    for (int attempt = 0; !file; ++attempt) {
        std::string path = temporaryPrefix(target) + "XXXXXX";
        int fd;
        {
            const SignalBlock block;
            fd = mkostemp(path.data(), O_CLOEXEC);
            if (fd >= 0)
                arm(path);
        }
        if (fd < 0) {
            error = "cannot create a file in " + dir + ": " + std::strerror(errno);
            return nullptr;
        }
        file.reset(new PendingFile(target, fd, path));
        // Between its creation and the lock, another gogo's sweep may have taken it for abandoned.
        if (!lockInUse(fd) || !stillNamed(fd, path)) {
            file.reset();
            if (attempt == 100) {
                error = "cannot find a free temporary name in " + dir;
                return nullptr;
            }
        }
    }
    if (fchmod(file->fd_, 0666 & ~currentUmask()) != 0) {
        error = "cannot create a file in " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!file->writeAll(reinterpret_cast<const unsigned char*>(contentMark.data()), contentMark.size(), 0,
                        error))
        return nullptr;
    return file;
}

PendingFile::PendingFile(std::string target, int fd, std::string tempPath)
    : target_(std::move(target)), fd_(fd), tempPath_(std::move(tempPath))
{
}

PendingFile::~PendingFile()
{
    if (!committed_)
        discard();
}

// The data's first bytes wait in head_ while the mark stands in their place on disk.
bool PendingFile::write(const unsigned char* data, size_t size, std::string& error)
{
    if (!writeAt(end_, data, size, error))
        return false;
    // The disk starts on what is written as it goes, so that commit()'s fsync waits for the last few
    // megabytes, not the whole file. Only a start: whether it reached the disk is fsync's to tell.
    constexpr off_t piece = 8 << 20;
    if (end_ - flushing_ >= piece) {
        sync_file_range(fd_, flushing_, end_ - flushing_, SYNC_FILE_RANGE_WRITE);
        flushing_ = end_;
    }
    return true;
}

bool PendingFile::writeAt(off_t offset, const unsigned char* data, size_t size, std::string& error)
{
    while (size > 0 && size_t(offset) < head_.size()) {
        head_[size_t(offset)] = *data++;
        ++offset;
        --size;
    }
    if (!writeAll(data, size, offset, error))
        return false;
    end_ = std::max(end_, offset + off_t(size));
    return true;
}

bool PendingFile::writeAll(const unsigned char* data, size_t size, off_t offset, std::string& error)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot write " + target_ + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

bool PendingFile::linkUnderTemporaryName(std::string& error)
{
    const std::string fdPath = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = temporaryPrefix(target_) + randomSuffix();
        const SignalBlock block;
        if (linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath_ = path;
            arm(path);
            return true;
        }
        if (errno != EEXIST) {
            error = "cannot create a file in " + directoryOf(target_) + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "cannot find a free temporary name in " + directoryOf(target_);
    return false;
}

bool PendingFile::commit(std::string& error)
{
    static_assert(contentMark.size() == markSize);
    if (!writeAll(head_.data(), std::min(markSize, size_t(end_)), 0, error)) {
        discard();
        return false;
    }
    if (end_ < off_t(markSize) && ftruncate(fd_, end_) != 0) {
        error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    if (fsync(fd_) != 0) {
        error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    if (tempPath_.empty() && !linkUnderTemporaryName(error)) {
        discard();
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    // The lock stays with a copy until the file has its name: another gogo's sweep in this folder
    // takes an unlocked temporary for abandoned.
    const int holder = dup(fd);
    if (close(fd) != 0) {
        error = "cannot write " + target_ + ": " + std::strerror(errno);
        if (holder >= 0)
            close(holder);
        discard();
        return false;
    }
    {
        const SignalBlock block;
        const int renamed = rename(tempPath_.c_str(), target_.c_str()) == 0 ? 0 : errno;
        if (holder >= 0)
            close(holder);
        if (renamed != 0) {
            error = "cannot put the MP3 in place as " + target_ + ": " + std::strerror(renamed);
            discard();
            return false;
        }
        disarm();
    }
    tempPath_.clear();
    committed_ = true;
    return true;
}

void PendingFile::discard()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        const SignalBlock block;
        unlink(tempPath_.c_str());
        disarm();
        tempPath_.clear();
    }
}

} // namespace gogo
