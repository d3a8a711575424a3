/*
 * Measures an MPEG audio file in two independent ways. walkMpegStream parses frame headers through
 * a buffered window, hopping by each frame's computed size, and notes both the count a length
 * header declares and the count of frames really there; mpegTruncation turns a shortfall between
 * the two into a message. decodedMpegLength instead has libmpg123 scan the file through the
 * callbacks readFor and seekFor. Both read with pread, so neither moves the descriptor's offset.
 */
#include "MpegStream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gogo {

namespace {

using u8 = std::uint8_t;

// The file read forward through a window, for walking from frame to frame.
class Window {
public:
    Window(int fd, long long size) : fd_(fd), size_(size) {}

    // The `count` bytes at `at`, or nullptr where the file holds fewer.
    const u8* at(long long at, size_t count)
    {
        // A position past the end leaves 0 bytes, so the difference never goes negative before the
        // cast.
        if (at < 0 || count > size_t(size_ - std::min(at, size_)))
            return nullptr;
        // A request not wholly inside the window refills it from `at` on, 64 KiB or more at a
        // time, so that walking small frames takes few reads. A refill overwrites the buffer:
        // finish with a pointer from an earlier call before asking again.
        if (at < start_ ||
            at + static_cast<long long>(count) > start_ + static_cast<long long>(bytes_.size())) {
            bytes_.resize(std::max<size_t>(count, 1 << 16));
            size_t done = 0;
            while (done < bytes_.size()) {
                const ssize_t n =
                    pread(fd_, bytes_.data() + done, bytes_.size() - done, off_t(at) + off_t(done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            // Cut to what was read, so that later calls are not answered with bytes that never
            // came from the file.
            bytes_.resize(done);
            start_ = at;
            if (done < count)
                return nullptr;
        }
        return bytes_.data() + (at - start_);
    }

private:
    int fd_;
    long long size_;
    long long start_ = 0;
    std::vector<u8> bytes_;
};

struct Header {
    int version = 0; // 1, 2 or 25 (MPEG 2.5)
    int layer = 0;
    int sampleRate = 0;
    int channels = 2;
    size_t size = 0; // the whole frame in bytes; 0 for a free-format one
};

// Needs four readable bytes at p. FF FB 90 00 gives MPEG 1, layer 3, 128 kbit/s at 44100 Hz in
// stereo, and a size of 144 * 128000 / 44100 = 417 bytes, or 418 with the padding bit set.
std::optional<Header> parseHeader(const u8* p)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitRateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // These are the reserved or forbidden values of the four fields. Turning them down weeds out
    // chance sync patterns and keeps the table lookups below in range.
    if (versionBits == 1 || layerBits == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    Header h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    static const int rates[3] = {44100, 48000, 32000};
    // MPEG 2 halves the MPEG 1 rates and MPEG 2.5 quarters them: 44100 becomes 22050 or 11025.
    h.sampleRate = rates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    static const int bitRates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    const long bitRate = bitRates[h.version == 1 ? 0 : 1][h.layer - 1][bitRateIndex] * 1000L;
    const int padding = (p[2] >> 1) & 1;
    // Layer 1 counts in slots of four bytes, so its padding adds four bytes, not one. Layer 3 of
    // MPEG 2 and 2.5 carries half the samples per frame, hence 72 in place of 144.
    if (h.layer == 1)
        h.size = size_t((12 * bitRate / h.sampleRate + padding) * 4);
    else if (h.layer == 3 && h.version != 1)
        h.size = size_t(72 * bitRate / h.sampleRate + padding);
    else
        h.size = size_t(144 * bitRate / h.sampleRate + padding);
    return h;
}

// Channels and bit rate are left out, as either may differ between frames of one stream without
// ending the walk.
bool sameStream(const Header& a, const Header& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

long be32(const u8* p)
{
    return long(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]);
}

// The frames a Xing/Info or VBRI header in this frame gives, or -1; nothing when it has none.
std::optional<long> lengthHeader(const Header& h, const u8* frame)
{
    if (h.layer != 3)
        return std::nullopt;
    // The Xing or Info tag comes right after the side information, whose length depends on version
    // and channels: in an MPEG 1 stereo frame it starts at byte 4 + 32 = 36.
    const size_t sideInfo = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const u8* xing = frame + 4 + sideInfo;
    // The 12 bytes are the tag, its flags and the frame count. The lowest flag bit says whether
    // the count is there; without it the frame is still a header, but gives -1.
    if (4 + sideInfo + 12 <= h.size &&
        (std::memcmp(xing, "Xing", 4) == 0 || std::memcmp(xing, "Info", 4) == 0))
        return (xing[7] & 1) ? be32(xing + 8) : -1;
    // A VBRI tag sits at byte 36 whatever the channels, with its frame count 14 bytes in; 18 bytes
    // reach to the end of that count.
    if (4 + 32 + 18 <= h.size && std::memcmp(frame + 36, "VBRI", 4) == 0)
        return be32(frame + 36 + 14);
    return std::nullopt;
}

// The handle libmpg123 passes back to readFor and seekFor, with a read position of its own.
struct Reader {
    int fd;
    off_t position = 0;
};

ssize_t readFor(void* handle, void* buffer, size_t count)
{
    auto* r = static_cast<Reader*>(handle);
    ssize_t n;
    do {
        n = pread(r->fd, buffer, count, r->position);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        r->position += n;
    return n;
}

off_t seekFor(void* handle, off_t offset, int whence)
{
    auto* r = static_cast<Reader*>(handle);
    struct stat st {};
    const off_t base = whence == SEEK_CUR   ? r->position
                       : whence == SEEK_END ? (fstat(r->fd, &st) == 0 ? st.st_size : -1)
                                            : 0;
    // A failed fstat arrives here as a base of -1. A refused seek leaves the position as it was.
    if (base < 0 || base + offset < 0)
        return -1;
    r->position = base + offset;
    return r->position;
}

} // namespace

std::optional<MpegStream> walkMpegStream(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    MpegStream stream;
    stream.fileSize = st.st_size;
    Window window(fd, st.st_size);
    long long at = 0;
    // The tag's size is stored seven bits to a byte and leaves out its 10-byte header and, where
    // the flag is set, its 10-byte footer. Size bytes 0 0 2 1 mean 2 * 128 + 1 = 257, so without a
    // footer the search starts at 267.
    if (const u8* id3 = window.at(0, 10); id3 && std::memcmp(id3, "ID3", 3) == 0)
        at = 10 +
             (static_cast<long long>(id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 |
              (id3[9] & 0x7F)) +
             ((id3[5] & 0x10) ? 10 : 0);
    // The first frame: one whose successor is a frame of the same stream, within reach of the start.
    std::optional<Header> first;
    for (const long long limit = at + (1 << 16); at < limit; ++at) {
        const u8* p = window.at(at, 4);
        if (!p)
            return std::nullopt;
        first = parseHeader(p);
        if (!first || first->size < 4)
            continue;
        const u8* next = window.at(at + static_cast<long long>(first->size), 4);
        const auto second = next ? parseHeader(next) : std::nullopt;
        // A candidate with no room for a header after it is taken too, or a file of a single frame
        // would be turned down.
        if (!next || (second && sameStream(*first, *second)))
            break;
        first.reset();
    }
    if (!first)
        return std::nullopt;
    // The header frame carries no sound, so it is stepped over before counting starts and
    // wholeFrames can be compared with the declared count.
    if (const u8* frame = window.at(at, first->size)) {
        if (const auto declared = lengthHeader(*first, frame)) {
            stream.lengthHeader = true;
            stream.declaredFrames = *declared;
            at += static_cast<long long>(first->size);
        }
    }
    // Ends at the first thing that is not a frame of this stream, such as a tag at the end of the
    // file, or at a frame the file cuts short.
    while (const u8* p = window.at(at, 4)) {
        const auto h = parseHeader(p);
        if (!h || h->size < 4 || !sameStream(*h, *first) ||
            at + static_cast<long long>(h->size) > stream.fileSize)
            break;
        ++stream.wholeFrames;
        at += static_cast<long long>(h->size);
        stream.lastFrameEnd = at;
    }
    return stream;
}

std::optional<sf_count_t> decodedMpegLength(int fd)
{
    mpg123_init(); // only once, as libsndfile calls it
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return std::nullopt;
    Reader reader{fd};
    std::optional<sf_count_t> length;
    // Without automatic resampling the length is counted at the file's own sample rate.
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0);
    mpg123_param(handle, MPG123_ADD_FLAGS,
                 MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN | MPG123_QUIET, 0);
    // The callbacks have to be in place before the handle is opened, and the scan has to come
    // before mpg123_length, which would otherwise only estimate. With no cleanup callback, closing
    // the handle leaves fd open.
    if (mpg123_replace_reader_handle(handle, readFor, seekFor, nullptr) == MPG123_OK &&
        mpg123_open_handle(handle, &reader) == MPG123_OK && mpg123_scan(handle) == MPG123_OK) {
        const off_t samples = mpg123_length(handle);
        if (samples > 0)
            length = sf_count_t(samples);
    }
    mpg123_close(handle);
    mpg123_delete(handle);
    return length;
}

std::optional<std::string> mpegTruncation(const MpegStream& stream)
{
    // More frames than declared is no truncation; a file without a declared count cannot be
    // judged.
    if (stream.declaredFrames < 0 || stream.wholeFrames >= stream.declaredFrames)
        return std::nullopt;
    return "its header gives " + std::to_string(stream.declaredFrames) + " MPEG frames, but only " +
           std::to_string(stream.wholeFrames) + " whole ones follow, the last ending at byte " +
           std::to_string(stream.lastFrameEnd) + "; the file ends at byte " + std::to_string(stream.fileSize);
}

} // namespace gogo
