// The chunks of a RIFF or RF64 file (WAV: sizes little-endian), an IFF file (AIFF: big-endian) or a
// CAF file (big-endian 64-bit sizes, no padding), read with pread so that whatever else reads the
// descriptor is not moved: the one walk the probe, the truncation check and the WAV check share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gogo {

struct Chunk {
    std::string id;         // four bytes
    std::uint64_t at = 0;   // where its header starts
    std::uint64_t size = 0; // as its header gives it, which may run past the end of the file
    std::uint64_t body = 0; // where its content starts
    bool is(const char* name) const { return id.compare(0, 4, name, 4) == 0; }
};

class ChunkWalker {
public:
    enum class Sizes { Little32, Big32, Big64 };

    // From the chunk at `first`; RIFF and IFF chunks are padded to an even length, CAF's are not.
    ChunkWalker(int fd, std::uint64_t fileSize, Sizes sizes, std::uint64_t first);

    // The next chunk whose header the file holds whole; nothing at the end.
    std::optional<Chunk> next();

    // Up to `size` bytes at `offset`; fewer at the end of the file or on an error.
    std::string read(std::uint64_t offset, std::size_t size) const;

    std::uint64_t fileSize() const { return fileSize_; }

private:
    int fd_;
    std::uint64_t fileSize_;
    Sizes sizes_;
    std::uint64_t position_;
};

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at);
std::uint64_t littleEndian64(const std::string& bytes, std::size_t at);
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at);

} // namespace gogo
