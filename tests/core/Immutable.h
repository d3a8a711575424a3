// Makes a file or folder immutable, which stops even the superuser from changing it: the way to
// test write-protection when the tests run as root.
#pragma once

#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

// Sets FS_IMMUTABLE_FL on `path`; the returned function takes it off again. Empty when the file
// system or the privileges refuse.
inline std::function<void()> MakeImmutable(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)) {
        if (fd >= 0)
            close(fd);
        return {};
    }
    return [fd, flags] {
        const int cleared = flags & ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &cleared);
        close(fd);
    };
}
