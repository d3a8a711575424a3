/*
 * Reads whole regular files up to a size limit, tells what kind of file is at a name, and replaces
 * a file's contents through a temporary file and a rename. A read that fails for a reason other
 * than absence goes through Skip, which both builds the caller's result and records the path in a
 * list shared under a mutex. Callers can add their own findings to that list, and TakeSkippedFiles
 * hands it over and leaves it empty. ReplaceFile stands apart from the list and answers with an
 * errno value.
 */
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex skippedMutex;
std::vector<SkippedFile> skipped;

// The first reason noted for a path stays until the list is taken, while the returned read carries
// the reason of this call.
RegularRead Skip(const std::string& path, RegularRead::Outcome outcome, int error = 0)
{
    {
        const std::lock_guard lock(skippedMutex);
        const bool known = std::any_of(skipped.begin(), skipped.end(),
                                       [&path](const SkippedFile& file) { return file.path == path; });
        if (!known)
            skipped.push_back({path, outcome, error});
    }
    RegularRead read;
    read.outcome = outcome;
    read.error = error;
    return read;
}

// One write may take only part of the data, so the loop advances by what was accepted and retries
// after a signal.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The file at `path` opened for reading only when it is a regular file: what it is is learnt
// through an O_PATH descriptor, which opens nothing (a FIFO would wait for a writer for good, a
// device may act at its open), and only then is that same file opened, through the descriptor.
// -1 with `outcome` set otherwise.
int OpenRegular(const std::string& path, RegularRead::Outcome* outcome, int* error)
{
    const int where = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (where < 0) {
        *error = errno;
        *outcome = errno == ENOENT || errno == ENOTDIR ? RegularRead::Missing : RegularRead::Unreadable;
        return -1;
    }
    struct stat status {};
    int fd = -1;
    if (fstat(where, &status) != 0) {
        *error = errno;
        *outcome = RegularRead::Unreadable;
    } else if (!S_ISREG(status.st_mode)) {
        *outcome = RegularRead::NotRegular;
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(where);
        // Going through the descriptor reaches the file already checked, even if another has since
        // been put at its path.
        fd = open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) // no /proc: by name again, checked to be the same file
            fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 &&
            (fstat(fd, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino)) {
            close(fd);
            fd = -1;
            // Set after close, which could change errno, so that the block below reports the
            // mismatch as Unreadable with EAGAIN.
            errno = EAGAIN;
        }
        if (fd < 0) {
            *error = errno;
            *outcome = RegularRead::Unreadable;
        }
    }
    close(where);
    return fd;
}

} // namespace

RegularRead ReadRegularFile(const std::string& path, size_t limit)
{
    RegularRead::Outcome outcome = RegularRead::Read;
    int openError = 0;
    const int fd = OpenRegular(path, &outcome, &openError);
    // A missing file is an ordinary answer and is not recorded as skipped.
    if (fd < 0)
        return outcome == RegularRead::Missing ? RegularRead{} : Skip(path, outcome, openError);
    RegularRead read;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        read = Skip(path, RegularRead::Unreadable, errno);
    } else if (size_t(status.st_size) > limit) {
        read = Skip(path, RegularRead::TooLarge);
    } else {
        // The size may change under us: read no further than one byte past the limit.
        std::string bytes(std::min(limit + 1, size_t(status.st_size) + 1), '\0');
        size_t have = 0;
        int error = 0;
        // The spare byte lets an unchanged file reach its end without growing the buffer. With
        // limit 100 and size 10, the buffer is 11: one read gives 10, the next gives 0. If the
        // file grows meanwhile, the buffer goes 22, 44, 88, 101, and a full 101 means too large.
        for (;;) {
            if (have == bytes.size()) {
                if (bytes.size() > limit)
                    break;
                bytes.resize(std::min(limit + 1, bytes.size() * 2));
            }
            const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            have += size_t(n);
        }
        if (error != 0) {
            read = Skip(path, RegularRead::Unreadable, error);
        } else if (have > limit) {
            read = Skip(path, RegularRead::TooLarge);
        } else {
            bytes.resize(have);
            read.outcome = RegularRead::Read;
            read.bytes = std::move(bytes);
        }
    }
    close(fd);
    return read;
}

void NoteUnusableFile(const std::string& path)
{
    Skip(path, RegularRead::Unusable);
}

FileKind KindOfFileAt(int folderFd, const char* name)
{
    // Flags of 0 follow links, so a link counts as what it points to.
    struct stat status {};
    // What cannot even be looked at cannot be opened either, so no reader waits on it.
    if (fstatat(folderFd, name, &status, 0) != 0)
        return FileKind::Missing;
    if (S_ISREG(status.st_mode))
        return FileKind::Regular;
    return S_ISDIR(status.st_mode) ? FileKind::Folder : FileKind::Other;
}

FileKind KindOfFile(const std::string& path)
{
    return KindOfFileAt(AT_FDCWD, path.c_str());
}

void NoteNotRegularFile(const std::string& path)
{
    Skip(path, RegularRead::NotRegular);
}

std::vector<SkippedFile> TakeSkippedFiles()
{
    const std::lock_guard lock(skippedMutex);
    std::vector<SkippedFile> taken;
    // Once the list is emptied, a path that fails again is recorded anew.
    taken.swap(skipped);
    return taken;
}

int ReplaceFile(const std::string& path, const std::string& bytes)
{
    const size_t slash = path.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x". A path ending in a slash
    // leaves an empty name and is refused.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return EINVAL;
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;

    static std::random_device device;
    // Cutting the name to 200 bytes leaves room for the dots, the number and the suffix within the
    // usual 255-byte limit.
    const std::string stem = "." + name.substr(0, 200) + ".";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = stem + std::to_string(device()) + ".tmp";
        // O_EXCL makes a name already in use fail with EEXIST, and the loop then tries another
        // number.
        fd = openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        close(dirFd);
        return error;
    }
    int error = 0;
    // An existing regular file passes its permission bits on to the replacement; otherwise the
    // mode is 0666 less the umask. A link at the name is not followed: the rename replaces the
    // link itself.
    struct stat old {};
    if (fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && !WriteAll(fd, bytes.data(), bytes.size()))
        error = errno ? errno : EIO;
    // The data is flushed before the rename, so that a crash does not leave the name on a file
    // whose contents never reached the disk.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    // Both names are in one folder, so the rename is atomic: a reader opening the name gets the
    // old contents or the new, never a part.
    if (error == 0 && renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlinkat(dirFd, temporary.c_str(), 0);
    close(dirFd);
    return error;
}
