#include "WavCheck.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace gogo {

namespace {

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint64_t littleEndian64(const unsigned char* p)
{
    return std::uint64_t(littleEndian32(p)) | std::uint64_t(littleEndian32(p + 4)) << 32;
}

bool readAt(int fd, unsigned char* buffer, size_t size, std::uint64_t offset)
{
    return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

// Whether a well-formed chunk starts at pos: an empty data chunk with more chunks behind it is just
// empty, not a size that was never written.
bool chunkAt(int fd, std::uint64_t pos, std::uint64_t fileSize)
{
    unsigned char chunk[8];
    if (pos + sizeof chunk > fileSize || !readAt(fd, chunk, sizeof chunk, pos))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (chunk[i] < 0x20 || chunk[i] > 0x7e)
            return false;
    }
    return pos + sizeof chunk + littleEndian32(chunk + 4) <= fileSize;
}

} // namespace

WavData inspectWavData(int fd)
{
    WavData result;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return result;
    const std::uint64_t fileSize = std::uint64_t(st.st_size);

    unsigned char header[12];
    if (!readAt(fd, header, sizeof header, 0) || std::memcmp(header + 8, "WAVE", 4) != 0)
        return result;
    const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(header, "RIFF", 4) != 0)
        return result;

    // RF64 keeps the 64-bit data size in the "ds64" chunk, which comes first.
    std::uint64_t ds64DataSize = 0;
    bool haveDs64 = false;
    std::uint64_t pos = sizeof header;
    unsigned char chunk[8];
    while (pos + sizeof chunk <= fileSize) {
        if (!readAt(fd, chunk, sizeof chunk, pos))
            return result;
        const std::uint32_t length = littleEndian32(chunk + 4);
        const std::uint64_t body = pos + sizeof chunk;
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0 && length >= 16) {
            unsigned char sizes[16];
            if (!readAt(fd, sizes, sizeof sizes, body))
                return result;
            ds64DataSize = littleEndian64(sizes + 8);
            haveDs64 = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            std::uint64_t declared = length;
            if (rf64 && length == 0xFFFFFFFFu) {
                if (!haveDs64)
                    return result;
                declared = ds64DataSize;
            } else if (length == 0xFFFFFFFFu) {
                return result; // left open by a streaming writer; libsndfile reads to the end
            }
            result.declared = declared;
            result.present = fileSize - body;
            result.sizeOffset = pos + 4;
            if (length == 0 && result.present > 0 && !chunkAt(fd, body, fileSize))
                result.state = WavData::State::SizeZero;
            else if (declared > result.present)
                result.state = WavData::State::Truncated;
            return result;
        }
        pos = body + length + (length & 1u); // chunks are padded to an even length
    }
    return result;
}

} // namespace gogo
