#include "MetadataProbe.h"

#include "ChunkWalker.h"
#include "OggComment.h"

#include <cstdint>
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
    return ChunkWalker(fd, 0, ChunkWalker::Sizes::Little32, 0).read(std::uint64_t(offset), size);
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
        const uint32_t length = bigEndian32(block, 0) & 0xFFFFFF;
        if (type == 6) // a picture
            return true;
        if (type == 4) { // Vorbis comments: the vendor string, then the number of comments
            const std::string vendor = readAt(fd, at + 4, 4);
            if (vendor.size() < 4)
                return true;
            const std::string count = readAt(fd, at + 8 + off_t(littleEndian32(vendor, 0)), 4);
            if (count.size() < 4 || littleEndian32(count, 0) > 0)
                return true;
        }
        if (uint8_t(block[0]) & 0x80)
            return false; // the last block
        at += 4 + off_t(length);
    }
    return true;
}

// The comment packet's count of fields follows its vendor string; enough of the packet is read for
// any vendor a real encoder writes.
bool oggHoldsTags(int fd)
{
    const std::optional<OggHeaders> headers = readOggHeaders(fd, 64 * 1024);
    if (!headers)
        return true;
    const std::string& packet = headers->comment;
    size_t vendorAt;
    if (packet.starts_with("\x03vorbis"))
        vendorAt = 7;
    else if (packet.starts_with("OpusTags"))
        vendorAt = 8;
    else
        return true;
    if (packet.size() < vendorAt + 4)
        return true;
    const std::uint64_t countAt = vendorAt + 4 + std::uint64_t(littleEndian32(packet, vendorAt));
    return packet.size() < countAt + 4 || littleEndian32(packet, size_t(countAt)) > 0;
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
