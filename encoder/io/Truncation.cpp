#include "Truncation.h"

#include "ChunkWalker.h"
#include "MpegStream.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gogo {

namespace {

using u64 = std::uint64_t;

bool readAt(int fd, void* buffer, size_t size, u64 offset)
{
    return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

u64 bigEndian(const unsigned char* p, int bytes)
{
    u64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

u64 littleEndian(const unsigned char* p, int bytes)
{
    u64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

std::string declaredMore(const char* chunk, u64 declared, u64 present)
{
    return std::string("its ") + chunk + " chunk declares " + std::to_string(declared) +
           " bytes, but the file holds only " + std::to_string(present);
}

// The chunk called name from pos on. Nothing when it is missing or a chunk before it runs past the
// end, which libsndfile reports itself.
std::optional<Chunk> findChunk(int fd, u64 fileSize, u64 pos, ChunkWalker::Sizes sizes, const char* name)
{
    ChunkWalker walker(fd, fileSize, sizes, pos);
    while (const auto chunk = walker.next()) {
        if (chunk->is(name))
            return chunk;
        if (chunk->size > fileSize - chunk->body)
            return std::nullopt;
    }
    return std::nullopt;
}

// AIFF and AIFC: chunks padded to an even length in a FORM; the samples are in SSND.
std::optional<std::string> aiff(int fd, u64 fileSize)
{
    const auto sound = findChunk(fd, fileSize, 12, ChunkWalker::Sizes::Big32, "SSND");
    if (sound && sound->size > fileSize - sound->body)
        return declaredMore("SSND", sound->size, fileSize - sound->body);
    return std::nullopt;
}

// Sony Wave64: 16-byte GUIDs, 64-bit little-endian sizes that count the 24-byte chunk header, and
// chunks aligned to 8 bytes.
std::optional<std::string> wave64(int fd, u64 fileSize)
{
    static constexpr unsigned char dataGuid[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                                   0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    u64 pos = 40;
    unsigned char chunk[24];
    while (pos + sizeof chunk <= fileSize && readAt(fd, chunk, sizeof chunk, pos)) {
        const u64 length = littleEndian(chunk + 16, 8);
        if (length < sizeof chunk)
            return std::nullopt;
        if (std::memcmp(chunk, dataGuid, sizeof dataGuid) == 0) {
            const u64 declared = length - sizeof chunk;
            const u64 present = fileSize - pos - sizeof chunk;
            if (declared > present)
                return declaredMore("data", declared, present);
            return std::nullopt;
        }
        pos += (length + 7) & ~u64(7);
    }
    return std::nullopt;
}

// Sun/NeXT AU: the header gives the data's offset and size, 0xFFFFFFFF when unknown.
std::optional<std::string> au(const unsigned char* header, u64 fileSize)
{
    const u64 offset = bigEndian(header + 4, 4);
    const u64 size = bigEndian(header + 8, 4);
    if (size == 0xFFFFFFFFu || offset > fileSize)
        return std::nullopt;
    if (size > fileSize - offset)
        return declaredMore("data", size, fileSize - offset);
    return std::nullopt;
}

// Apple CAF: chunks with 64-bit sizes; a data size of -1 runs to the end of the file.
std::optional<std::string> caf(int fd, u64 fileSize)
{
    const auto data = findChunk(fd, fileSize, 8, ChunkWalker::Sizes::Big64, "data");
    if (data && data->size != ~u64(0) && data->size > fileSize - data->body)
        return declaredMore("data", data->size, fileSize - data->body);
    return std::nullopt;
}

// Ogg: the last page must be whole and carry the end-of-stream flag. A page is at most
// 27 + 255 + 255 * 255 bytes long; what follows the last page and is none (an ID3v1 tag some taggers
// append) does not count.
std::optional<std::string> ogg(int fd, u64 fileSize)
{
    constexpr u64 maxPage = 27 + 255 + 255 * 255;
    const u64 start = fileSize > maxPage ? fileSize - maxPage : 0;
    std::vector<unsigned char> tail(size_t(fileSize - start));
    if (!readAt(fd, tail.data(), tail.size(), start))
        return std::nullopt;
    for (size_t at = tail.size() - std::min<size_t>(tail.size(), 4); at-- > 0;) {
        if (std::memcmp(&tail[at], "OggS", 4) != 0 || (at + 4 < tail.size() && tail[at + 4] != 0))
            continue;
        if (at + 27 > tail.size() || at + 27 + tail[at + 26] > tail.size())
            return "it ends inside an Ogg page";
        size_t length = 27 + tail[at + 26];
        for (size_t i = 0; i < tail[at + 26]; ++i)
            length += tail[at + 27 + i];
        if (at + length > tail.size())
            return "it ends inside an Ogg page";
        if ((tail[at + 5] & 0x04) == 0)
            return "its last Ogg page does not end the stream";
        return std::nullopt;
    }
    return std::nullopt; // no page in sight: libsndfile says what is wrong
}

} // namespace

std::optional<std::string> findTruncation(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const u64 fileSize = u64(st.st_size);
    unsigned char header[16] = {};
    if (fileSize < sizeof header || !readAt(fd, header, sizeof header, 0))
        return std::nullopt;

    if (std::memcmp(header, "FORM", 4) == 0 &&
        (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0))
        return aiff(fd, fileSize);
    static constexpr unsigned char riffGuid[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                                   0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    if (std::memcmp(header, riffGuid, sizeof riffGuid) == 0)
        return wave64(fd, fileSize);
    if (std::memcmp(header, ".snd", 4) == 0)
        return au(header, fileSize);
    if (std::memcmp(header, "caff", 4) == 0)
        return caf(fd, fileSize);
    if (std::memcmp(header, "OggS", 4) == 0)
        return ogg(fd, fileSize);
    // MPEG audio, after an ID3v2 tag or not: looked at before libsndfile's decoder, which would
    // complain of a header that does not fit the file on standard error.
    if (std::memcmp(header, "ID3", 3) == 0 || (header[0] == 0xFF && (header[1] & 0xE0) == 0xE0)) {
        if (const auto stream = walkMpegStream(fd))
            return mpegTruncation(*stream);
    }
    return std::nullopt;
}

} // namespace gogo
