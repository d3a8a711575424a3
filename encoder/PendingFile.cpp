/*
 * Collects output in a temporary file in the target's own directory and renames it over the target
 * at commit, so the target's name never shows a half-written file. The temporary has no name until
 * commit where the system allows that, and otherwise a random one from creation. While it has a
 * name, a global copy of the path lets the signal handler remove it. Callers create, write, then
 * commit; destroying an uncommitted object discards the temporary.
 */
#include "PendingFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace gogo {

namespace {

constexpr int cleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The temporary name the signal handlers remove. Set and cleared only with those signals blocked,
// so a handler never sees half a name.
char armedPath[PATH_MAX];
volatile sig_atomic_t armed = 0;

// Runs inside a signal handler, so it may use only async-signal-safe calls: no allocation, no
// std::string, no stdio.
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

// Restores the mask it found rather than unblocking outright, so blocks nest: discard() called
// inside commit()'s block leaves the signals blocked until the outer one ends.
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
    // A length equal to the array size is refused too, as the terminating zero needs a byte.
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
    // A bare "out.mp3" has an empty parent path, which open() would reject, so it becomes ".".
    return dir.empty() ? std::string(".") : dir;
}

std::string temporaryPrefix(const std::string& target)
{
    // For "music/a.mp3" this gives "music/.a.mp3.", to which callers add six characters. Staying
    // in the target's directory keeps both names on one filesystem, which rename() and linkat()
    // need.
    return directoryOf(target) + "/." + std::filesystem::path(target).filename().string() + ".";
}

std::string randomSuffix()
{
    static constexpr char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    // sizeof counts the terminating zero: 63 bytes for 62 characters, so the last valid index is
    // 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof chars - 2);
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = chars[pick(generator)];
    return suffix;
}

mode_t currentUmask()
{
    // The mask can be read only by setting it, hence the second call to put it back.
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
        // A second cleanup signal waits until the handler for the first has finished.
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
    // Naming the unnamed file at commit needs /proc.
    if (access("/proc/self/fd", X_OK) == 0) {
        const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
            return std::unique_ptr<PendingFile>(new PendingFile(target, fd, {}));
        // These errors mean that unnamed files are not supported here, so the named way below is
        // tried. Others, such as a missing directory, would stop that as well.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = "cannot create a file in " + dir + ": " + std::strerror(errno);
            return nullptr;
        }
    }

    std::string path = temporaryPrefix(target) + "XXXXXX";
    int fd;
    {
        // Covers both creating and arming, so no signal can arrive while the file exists but the
        // handler doesn't know its name.
        const SignalBlock block;
        fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0)
            arm(path);
    }
    if (fd < 0) {
        error = "cannot create a file in " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
    auto file = std::unique_ptr<PendingFile>(new PendingFile(target, fd, path));
    // mkostemp creates the file as 0600. This gives it the mode an ordinary new file would have:
    // 0644 under a umask of 022.
    if (fchmod(fd, 0666 & ~currentUmask()) != 0) {
        error = "cannot create a file in " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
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

bool PendingFile::write(const unsigned char* data, size_t size, std::string& error)
{
    return writeAll(data, size, -1, error);
}

bool PendingFile::writeAt(off_t offset, const unsigned char* data, size_t size, std::string& error)
{
    return writeAll(data, size, offset, error);
}

// A negative offset writes at the file position and advances it. pwrite leaves that position
// alone, so a writeAt() into earlier bytes doesn't disturb where the next write() goes. Short
// writes continue with the rest.
bool PendingFile::writeAll(const unsigned char* data, size_t size, off_t offset, std::string& error)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd_, data, size) : ::pwrite(fd_, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot write " + target_ + ": " + std::strerror(errno);
            return false;
        }
        data += n;
        size -= size_t(n);
        if (offset >= 0)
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
        // The /proc entry is a symbolic link, so it must be followed to link the open file itself.
        // linkat never replaces an existing name: it fails with EEXIST, and the loop draws another
        // suffix.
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
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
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
    // Cleared before closing, so that discard() doesn't close the same descriptor number again if
    // close() fails.
    fd_ = -1;
    if (close(fd) != 0) {
        error = "cannot write " + target_ + ": " + std::strerror(errno);
        discard();
        return false;
    }
    {
        // A signal takes effect either before the rename, removing the temporary, or after
        // disarm(), leaving the finished target.
        const SignalBlock block;
        if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
            error = "cannot put the MP3 in place as " + target_ + ": " + std::strerror(errno);
            discard();
            return false;
        }
        disarm();
    }
    tempPath_.clear();
    committed_ = true;
    return true;
}

// Can be called repeatedly: each part resets its own state, so the destructor finds nothing left
// to do after a failed commit. An unnamed file disappears when its descriptor is closed.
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
