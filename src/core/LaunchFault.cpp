#include "core/LaunchFault.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

LaunchFault DiagnoseLaunch(const std::string& executable)
{
    struct stat info;
    if (stat(executable.c_str(), &info) != 0)
        return {LaunchFault::NotFound, {}};
    if (!S_ISREG(info.st_mode))
        return {LaunchFault::NotAProgram, {}};
    // The effective ids decide, as they do for the exec itself; a file system mounted noexec
    // answers EACCES here too.
    if (faccessat(AT_FDCWD, executable.c_str(), X_OK, AT_EACCESS) != 0)
        return {LaunchFault::NotExecutable, {}};

    // Non-blocking: the file was a regular file a moment ago, but need not be one now.
    const int fd = open(executable.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {errno == ENOENT ? LaunchFault::NotFound : LaunchFault::Unknown, {}};
    char start[256];
    ssize_t got;
    do
        got = read(fd, start, sizeof start);
    while (got < 0 && errno == EINTR);
    close(fd);
    const std::string_view head(start, got > 0 ? size_t(got) : 0);
    if (head.substr(0, 4) == "\x7f"
                             "ELF")
        return {LaunchFault::Unknown, {}};
    if (head.substr(0, 2) != "#!")
        return {LaunchFault::NotAProgram, {}};

    // "#! /usr/bin/env python3": the interpreter is the first word after the mark.
    std::string_view line = head.substr(2, head.find('\n') == std::string_view::npos ? std::string_view::npos
                                                                                     : head.find('\n') - 2);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {LaunchFault::NotAProgram, {}};
    line.remove_prefix(first);
    const std::string interpreter(line.substr(0, line.find_first_of(" \t\r")));
    if (access(interpreter.c_str(), F_OK) != 0)
        return {LaunchFault::MissingInterpreter, interpreter};
    return {LaunchFault::Unknown, {}};
}
