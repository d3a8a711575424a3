/* Preloaded into gogo by the tests: what reaches the disk, and in which order, written one line per call
 * to the file DISK_SEAM_LOG names ("write DEV:INO" for a regular file, "fsync DEV:INO",
 * "rename DEV:INO NEWPATH", "unlink PATH"); with
 * DISK_SEAM_FAIL_RENAME=ERRNO every rename fails with that error, as a disk that fails at the last
 * moment would; with DISK_SEAM_TOUCH_AFTER_RENAME=PATH someone sets the times of PATH just after a
 * rename. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static void logLine(const char* line)
{
    const char* path = getenv("DISK_SEAM_LOG");
    if (!path)
        return;
    const int saved = errno;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!syscall(SYS_write, fd, line, strlen(line)); /* not through the wrapper below */
        close(fd);
    }
    errno = saved;
}

static void logInode(const char* what, const struct stat* st, const char* tail)
{
    char line[8192];
    snprintf(line, sizeof line, "%s %llu:%llu%s%s\n", what, (unsigned long long)st->st_dev,
             (unsigned long long)st->st_ino, tail ? " " : "", tail ? tail : "");
    logLine(line);
}

static int logSync(int fd, const char* name)
{
    struct stat st;
    if (fstat(fd, &st) == 0)
        logInode("fsync", &st, NULL);
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, name);
    return real(fd);
}

static void logWrite(int fd)
{
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        logInode("write", &st, NULL);
}

ssize_t write(int fd, const void* data, size_t size)
{
    logWrite(fd);
    ssize_t (*real)(int, const void*, size_t) =
        (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    return real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    logWrite(fd);
    ssize_t (*real)(int, const void*, size_t, off_t) =
        (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    return real(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    logWrite(fd);
    ssize_t (*real)(int, const void*, size_t, off_t) =
        (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    return real(fd, data, size, offset);
}

int fsync(int fd)
{
    return logSync(fd, "fsync");
}

int fdatasync(int fd)
{
    return logSync(fd, "fdatasync");
}

int rename(const char* from, const char* to)
{
    struct stat st;
    if (lstat(from, &st) == 0)
        logInode("rename", &st, to);
    const char* fail = getenv("DISK_SEAM_FAIL_RENAME");
    if (fail) {
        errno = atoi(fail);
        return -1;
    }
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = real(from, to);
    const char* touch = getenv("DISK_SEAM_TOUCH_AFTER_RENAME");
    if (result == 0 && touch) {
        const int saved = errno;
        utimensat(AT_FDCWD, touch, NULL, 0);
        errno = saved;
    }
    return result;
}

int unlink(const char* path)
{
    char line[8192];
    snprintf(line, sizeof line, "unlink %s\n", path);
    logLine(line);
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    return real(path);
}
