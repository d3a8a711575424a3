/*
 * Steps through a file's chunks by their headers alone, keeping the place of the next one in
 * position_; a chunk's content is fetched only when a caller asks read for it. next() builds on
 * read and on the byte-order helpers, which do not check that the string is long enough, so their
 * callers must.
 */
#include "ChunkWalker.h"

#include <cerrno>
#include <unistd.h>

namespace gogo {

// The cast to uint8_t comes first because a signed char of 0xFF would widen to 0xFFFFFFFF and
// swamp the other bytes.
std::uint32_t littleEndian32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint64_t littleEndian64(const std::string& b, std::size_t at)
{
    return std::uint64_t(littleEndian32(b, at)) | std::uint64_t(littleEndian32(b, at + 4)) << 32;
}

std::uint32_t bigEndian32(const std::string& b, std::size_t at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

ChunkWalker::ChunkWalker(int fd, std::uint64_t fileSize, Sizes sizes, std::uint64_t first)
    : fd_(fd), fileSize_(fileSize), sizes_(sizes), position_(first)
{
}

std::string ChunkWalker::read(std::uint64_t offset, std::size_t size) const
{
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd_, bytes.data() + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<Chunk> ChunkWalker::next()
{
    const std::size_t headerSize = sizes_ == Sizes::Big64 ? 12 : 8;
    // Compared by subtraction so that nothing wraps; the fileSize_ + 1 left by an oversized chunk
    // ends the walk here.
    if (position_ > fileSize_ || fileSize_ - position_ < headerSize)
        return std::nullopt;
    const std::string header = read(position_, headerSize);
    if (header.size() < headerSize)
        return std::nullopt;
    Chunk chunk;
    chunk.id = header.substr(0, 4);
    chunk.at = position_;
    chunk.size = sizes_ == Sizes::Little32 ? littleEndian32(header, 4)
                 : sizes_ == Sizes::Big32
                     ? bigEndian32(header, 4)
                     : std::uint64_t(bigEndian32(header, 4)) << 32 | bigEndian32(header, 8);
    chunk.body = position_ + headerSize;
    // With 32-bit sizes, a chunk at 12 of size 5 has its body at 20 and the next header at 26, not
    // 25.
    const std::uint64_t padding = sizes_ == Sizes::Big64 ? 0 : chunk.size & 1;
    // A size past the end ends the walk after this chunk, without overflowing.
    position_ = chunk.size > fileSize_ ? fileSize_ + 1 : chunk.body + chunk.size + padding;
    return chunk;
}

} // namespace gogo
