// Further cores an encode may take while it runs: a FIFO holding one byte per core free, shared with
// whoever started the encoder (as make's job server shares its jobs). A thread beyond the ones asked
// for with --threads runs only while it holds a byte, and puts it back when it ends.
#pragma once

#include <string>

namespace gogo {

class CorePool {
public:
    // Empty path: no pool. error is set when the path is not a FIFO this process can read and write.
    static CorePool open(const std::string& path, std::string& error);
    CorePool() = default;
    CorePool(CorePool&& other) noexcept;
    CorePool& operator=(CorePool&& other) noexcept;
    ~CorePool();

    bool valid() const { return fd_ >= 0; }
    // A core, waiting at most waitMs for one to come free.
    bool take(int waitMs);
    // Every core the pool holds now, without waiting; how many.
    int takeAll();
    // Puts back a core that take() or takeAll() gave.
    void give();

private:
    explicit CorePool(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace gogo
