/*
 * Works out replacement bytes for a damaged comment packet and writes nothing itself.
 * mendOggComment takes the packet and its place in the file from readOggHeaders, has
 * commentIsWhole judge it, builds an empty packet of the same length and cuts that up along the
 * spans of the old one. Each page touched is rebuilt in memory, because its checksum covers the
 * whole page, other packets included.
 */
#include "OggComment.h"

#include <array>

namespace gogo {

namespace {

using u8 = std::uint8_t;

std::string toLe32(std::uint32_t n)
{
    return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected, from 0.
std::uint32_t oggCrc(const std::string& page)
{
    // Built on the first call and kept, one entry for each value of the top byte.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (const char c : page)
        crc = crc << 8 ^ table[(crc >> 24 ^ u8(c)) & 0xFF];
    return crc;
}

// As libvorbis and libopus check a comment packet: every length within the packet, and Vorbis's
// framing bit set.
bool commentIsWhole(const std::string& p, size_t magic, bool framing)
{
    size_t at = magic;
    const auto length = [&](size_t& out) {
        if (p.size() - at < 4)
            return false;
        out = littleEndian32(p, at);
        at += 4;
        return out <= p.size() - at;
    };
    size_t vendor = 0, count = 0;
    if (!length(vendor))
        return false;
    at += vendor;
    // Each comment takes at least its four length bytes, so a count above a quarter of what is
    // left is false and the loop below never starts on it.
    if (!length(count) || count > (p.size() - at) / 4)
        return false;
    for (size_t i = 0; i < count; ++i) {
        size_t comment = 0;
        if (!length(comment))
            return false;
        at += comment;
    }
    return !framing || (at < p.size() && (u8(p[at]) & 1));
}

} // namespace

std::vector<OggPatch> mendOggComment(int fd)
{
    const std::optional<OggHeaders> headers = readOggHeaders(fd);
    if (!headers)
        return {};
    const bool vorbis = headers->identification.starts_with("\x01vorbis");
    const bool opus = headers->identification.starts_with("OpusHead");
    const std::string& comment = headers->comment;
    if (!vorbis && !opus)
        return {};
    const size_t magic = vorbis ? 7 : 8;
    // The smallest packet built below takes magic + 8 bytes, and one more for Vorbis's framing
    // byte; with less room the subtraction for vendor could wrap.
    if (commentIsWhole(comment, magic, vorbis) || comment.size() < magic + 9)
        return {};

    // The same size, so that no page moves: the vendor string takes up what the comments held.
    std::string empty = vorbis ? std::string("\x03vorbis") : std::string("OpusTags");
    // The 8 bytes are the vendor length and the comment count. A Vorbis packet of 100 bytes gets a
    // vendor of 84: 7 + 4 + 84 + 4 + 1 = 100.
    const size_t vendor = comment.size() - magic - 8 - (vorbis ? 1 : 0);
    empty += toLe32(std::uint32_t(vendor)) + std::string(vendor, ' ') + toLe32(0);
    if (vorbis)
        empty += '\x01';

    const ChunkWalker file(fd, 0, ChunkWalker::Sizes::Little32, 0); // its reads only
    const std::vector<OggHeaders::Span>& spans = headers->commentSpans;
    std::vector<OggPatch> patches;
    size_t taken = 0;
    for (size_t i = 0; i < spans.size();) {
        const std::uint64_t pageAt = spans[i].page;
        const std::string header = file.read(pageAt, 27);
        // Byte 26 counts the lacing values that follow the 27-byte header, and their sum is the
        // size of the page's content.
        std::string page = file.read(pageAt, 27 + u8(header[26]));
        std::uint64_t pageSize = page.size();
        for (size_t k = 27; k < page.size(); ++k)
            pageSize += u8(page[k]);
        page = file.read(pageAt, pageSize);
        std::vector<OggPatch> parts;
        // taken runs on from page to page, so the spans together use up the new packet exactly
        // once and in order.
        for (; i < spans.size() && spans[i].page == pageAt; ++i) {
            const OggHeaders::Span& span = spans[i];
            const std::string bytes = empty.substr(taken, span.size);
            page.replace(span.offset - pageAt, span.size, bytes);
            parts.push_back({span.offset, bytes});
            taken += span.size;
        }
        // The checksum is defined over the page with its own field, bytes 22 to 25, set to zero,
        // so it is cleared after the new content is in and before the sum is taken.
        page.replace(22, 4, std::string(4, '\0'));
        patches.push_back({pageAt + 22, toLe32(oggCrc(page))});
        patches.insert(patches.end(), parts.begin(), parts.end());
    }
    return patches;
}

} // namespace gogo
