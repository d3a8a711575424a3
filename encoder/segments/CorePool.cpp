#include "CorePool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace gogo {

CorePool CorePool::open(const std::string& path, std::string& error)
{
    if (path.empty())
        return {};
    // Read and write: opening never waits for the other end, and a byte put back never meets a
    // FIFO without readers.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "core pool " + path + ": cannot open: " + std::strerror(errno);
        return {};
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ::close(fd);
        error = "core pool " + path + ": is not a FIFO";
        return {};
    }
    return CorePool(fd);
}

CorePool::CorePool(CorePool&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

CorePool& CorePool::operator=(CorePool&& other) noexcept
{
    std::swap(fd_, other.fd_);
    return *this;
}

CorePool::~CorePool()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool CorePool::take(int waitMs)
{
    if (fd_ < 0)
        return false;
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0)
        return false;
    char token = 0;
    // Another reader may have taken it first.
    return read(fd_, &token, 1) == 1;
}

int CorePool::takeAll()
{
    int taken = 0;
    char tokens[64];
    for (ssize_t n; fd_ >= 0 && ((n = read(fd_, tokens, sizeof tokens)) > 0 || (n < 0 && errno == EINTR));)
        taken += int(std::max<ssize_t>(n, 0));
    return taken;
}

void CorePool::give()
{
    const char token = '+';
    // A FIFO holds far more bytes than there are cores: the write only fails on a signal.
    while (fd_ >= 0 && write(fd_, &token, 1) < 0 && errno == EINTR) {
    }
}

} // namespace gogo
