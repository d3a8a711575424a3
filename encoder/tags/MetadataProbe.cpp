#include "MetadataProbe.h"

#include "ChunkWalker.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace gogo {

namespace {

// Up to `size` bytes at `offset`; fewer at the end of the file or on an error.
std::string readAt(int fd, off_t offset, size_t size)
{
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes.data() + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

uint32_t le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint32_t be32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}

// Enough chunks or blocks for any real file; a file with more is looked at by TagLib.
constexpr int maxEntries = 10000;

bool flacHoldsTags(int fd)
{
    const std::string head = readAt(fd, 0, 4);
    if (head != "fLaC")
        return head.starts_with("ID3"); // an ID3v2 tag before the stream
    off_t at = 4;
    for (int i = 0; i < maxEntries; ++i) {
        const std::string block = readAt(fd, at, 4);
        if (block.size() < 4)
            return false;
        const int type = uint8_t(block[0]) & 0x7F;
        const uint32_t length = be32(block, 0) & 0xFFFFFF;
        if (type == 6) // a picture
            return true;
        if (type == 4) { // Vorbis comments: the vendor string, then the number of comments
            const std::string vendor = readAt(fd, at + 4, 4);
            if (vendor.size() < 4)
                return true;
            const std::string count = readAt(fd, at + 8 + off_t(le32(vendor, 0)), 4);
            if (count.size() < 4 || le32(count, 0) > 0)
                return true;
        }
        if (uint8_t(block[0]) & 0x80)
            return false; // the last block
        at += 4 + off_t(length);
    }
    return true;
}

// The comment header is the first packet of the second page, in Vorbis and in Opus.
bool oggHoldsTags(int fd)
{
    off_t at = 0;
    for (int page = 0; page < 2; ++page) {
        const std::string header = readAt(fd, at, 27);
        if (header.size() < 27 || header.compare(0, 4, "OggS") != 0)
            return true;
        const std::string lacing = readAt(fd, at + 27, uint8_t(header[26]));
        if (lacing.size() < uint8_t(header[26]))
            return true;
        const off_t data = at + 27 + off_t(lacing.size());
        if (page == 1) {
            const std::string packet = readAt(fd, data, 12);
            size_t vendorAt;
            if (packet.size() >= 11 && packet.compare(0, 7, "\x03vorbis") == 0)
                vendorAt = 7;
            else if (packet.size() >= 12 && packet.compare(0, 8, "OpusTags") == 0)
                vendorAt = 8;
            else
                return true;
            const std::string count = readAt(fd, data + off_t(vendorAt + 4 + le32(packet, vendorAt)), 4);
            return count.size() < 4 || le32(count, 0) > 0;
        }
        off_t size = 0;
        for (const char c : lacing)
            size += uint8_t(c);
        at = data + size;
    }
    return true;
}

// RIFF (little-endian sizes) or IFF (big-endian): a chunk TagLib reads tags from.
bool chunksHoldTags(int fd, bool riff)
{
    // TagLib reads RIFF and FORM files only, to their end whatever their header says.
    const std::string form = readAt(fd, 0, 12);
    struct stat st {};
    if (form.size() < 12 || form.compare(0, 4, riff ? "RIFF" : "FORM") != 0 || fstat(fd, &st) != 0)
        return false;
    ChunkWalker walker(fd, std::uint64_t(st.st_size),
                       riff ? ChunkWalker::Sizes::Little32 : ChunkWalker::Sizes::Big32, 12);
    for (int i = 0; i < maxEntries; ++i) {
        const auto chunk = walker.next();
        if (!chunk)
            return false;
        if (chunk->is("id3 ") || chunk->is("ID3 "))
            return true;
        if (riff && chunk->is("LIST") && chunk->size > 4 && walker.read(chunk->body, 4) == "INFO")
            return true;
    }
    return false;
}

// An ID3v2 tag at the start, or an ID3v1 tag in the last 128 bytes.
bool mpegHoldsTags(int fd)
{
    struct stat st {};
    return readAt(fd, 0, 3) == "ID3" ||
           (fstat(fd, &st) == 0 && st.st_size >= 128 && readAt(fd, st.st_size - 128, 3) == "TAG");
}

} // namespace

bool mayHoldTags(int fd, int sndfileFormat)
{
    switch (sndfileFormat & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
        return flacHoldsTags(fd);
    case SF_FORMAT_OGG: {
        const int subtype = sndfileFormat & SF_FORMAT_SUBMASK;
        return (subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS) && oggHoldsTags(fd);
    }
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: // WAVE_FORMAT_EXTENSIBLE, as sox and ffmpeg write 24-bit and multichannel WAV
        return chunksHoldTags(fd, true);
    case SF_FORMAT_AIFF:
        return chunksHoldTags(fd, false);
    case SF_FORMAT_MPEG:
        return mpegHoldsTags(fd);
    default:
        return false;
    }
}

} // namespace gogo
