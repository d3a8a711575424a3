/*
 * Steps from one chunk header to the next until the data chunk turns up, then compares its
 * declared length with the bytes left in the file. Reads go through pread, so the descriptor's own
 * offset stays put, and size is written only when the answer is true.
 */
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

} // namespace

bool findTruncatedData(int fd, DataChunkSize& size)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::uint64_t fileSize = std::uint64_t(st.st_size);

    unsigned char header[12];
    if (pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return false;

    std::uint64_t pos = sizeof header;
    unsigned char chunk[8];
    while (pos + sizeof chunk <= fileSize) {
        if (pread(fd, chunk, sizeof chunk, off_t(pos)) != ssize_t(sizeof chunk))
            return false;
        const std::uint32_t length = littleEndian32(chunk + 4);
        pos += sizeof chunk;
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (length == 0 || length == 0xFFFFFFFFu)
                return false;
            // The loop condition keeps pos within the file here, so this cannot wrap: a 544-byte
            // file whose data starts at 44 holds 500 bytes.
            const std::uint64_t present = fileSize - pos;
            if (length <= present)
                return false;
            size.declared = length;
            size.present = present;
            return true;
        }
        pos += length + (length & 1u); // chunks are padded to an even length
    }
    return false;
}

} // namespace gogo
