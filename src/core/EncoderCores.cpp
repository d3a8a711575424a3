/*
 * Lends cores to an encoder as bytes in a FIFO, one byte a core. Give writes them and TakeBack
 * reads out whatever is still there; both rely on the descriptor not blocking.
 */
#include "core/EncoderCores.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::unique_ptr<EncoderCores> EncoderCores::Create(const std::string& dir, const std::string& name)
{
    const std::string path = dir + "/" + name;
    if (mkfifo(path.c_str(), 0600) != 0)
        return nullptr;
    // Read and write, as the encoder opens it: neither open waits for the other end.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // The FIFO exists by now, so its name is removed before giving up.
    if (fd < 0) {
        unlink(path.c_str());
        return nullptr;
    }
    return std::unique_ptr<EncoderCores>(new EncoderCores(path, fd));
}

EncoderCores::~EncoderCores()
{
    close(fd);
    unlink(path.c_str());
}

void EncoderCores::Give(int count)
{
    if (count <= 0)
        return;
    const std::vector<char> tokens(size_t(count), '+');
    size_t written = 0;
    while (written < tokens.size()) {
        const ssize_t n = write(fd, tokens.data() + written, tokens.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A full FIFO fails the write instead of waiting, which ends the loop.
        if (n <= 0)
            break;
        written += size_t(n);
    }
    given.start();
}

int EncoderCores::TakeBack()
{
    int taken = 0;
    char tokens[64];
    for (;;) {
        const ssize_t n = read(fd, tokens, sizeof tokens);
        if (n < 0 && errno == EINTR)
            continue;
        // An emptied FIFO ends up here, with the bytes of all earlier reads counted.
        if (n <= 0)
            return taken;
        taken += int(n);
    }
}
