#include "OggComment.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace gogo {

namespace {

using u8 = std::uint8_t;
using u64 = std::uint64_t;

std::string readAt(int fd, u64 offset, size_t size)
{
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes.data() + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::uint32_t le32(const std::string& b, size_t at)
{
    return std::uint32_t(u8(b[at])) | std::uint32_t(u8(b[at + 1])) << 8 | std::uint32_t(u8(b[at + 2])) << 16 |
           std::uint32_t(u8(b[at + 3])) << 24;
}

std::string toLe32(std::uint32_t n)
{
    return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

// Ogg's page checksum: CRC-32 with polynomial 0x04C11DB7, unreflected, from 0.
std::uint32_t oggCrc(const std::string& page)
{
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
        out = le32(p, at);
        at += 4;
        return out <= p.size() - at;
    };
    size_t vendor = 0, count = 0;
    if (!length(vendor))
        return false;
    at += vendor;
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

struct Span {
    u64 page;   // where the page starts
    u64 offset; // where this part of the packet lies
    size_t size;
};

} // namespace

std::vector<OggPatch> mendOggComment(int fd)
{
    // The first two packets of the stream: the identification header and the comments.
    std::string packets[2];
    std::vector<Span> commentSpans;
    int packet = 0;
    u64 at = 0;
    std::uint32_t serial = 0;
    // A comment with pictures spans many pages; beyond this many it is not looked at.
    for (int page = 0; page < 4096 && packet < 2; ++page) {
        const std::string header = readAt(fd, at, 27);
        if (header.size() < 27 || header.compare(0, 4, "OggS") != 0)
            return {};
        if (page == 0)
            serial = le32(header, 14);
        const std::string lacing = readAt(fd, at + 27, u8(header[26]));
        if (lacing.size() < u8(header[26]))
            return {};
        u64 data = at + 27 + lacing.size();
        size_t pageSize = 27 + lacing.size();
        const bool ours = le32(header, 14) == serial;
        for (size_t i = 0; i < lacing.size(); ++i) {
            const size_t segment = u8(lacing[i]);
            if (ours && packet < 2) {
                const std::string bytes = readAt(fd, data, segment);
                if (bytes.size() < segment)
                    return {};
                packets[packet] += bytes;
                if (packet == 1 && segment > 0) {
                    if (!commentSpans.empty() && commentSpans.back().page == at)
                        commentSpans.back().size += segment;
                    else
                        commentSpans.push_back({at, data, segment});
                }
                if (segment < 255)
                    ++packet;
            }
            data += segment;
            pageSize += segment;
        }
        at += pageSize;
    }
    if (packet < 2)
        return {};
    const bool vorbis = packets[0].starts_with("\x01vorbis");
    const bool opus = packets[0].starts_with("OpusHead");
    const std::string& comment = packets[1];
    if (!vorbis && !opus)
        return {};
    const size_t magic = vorbis ? 7 : 8;
    if (commentIsWhole(comment, magic, vorbis) || comment.size() < magic + 9)
        return {};

    // The same size, so that no page moves: the vendor string takes up what the comments held.
    std::string empty = vorbis ? std::string("\x03vorbis") : std::string("OpusTags");
    const size_t vendor = comment.size() - magic - 8 - (vorbis ? 1 : 0);
    empty += toLe32(std::uint32_t(vendor)) + std::string(vendor, ' ') + toLe32(0);
    if (vorbis)
        empty += '\x01';

    std::vector<OggPatch> patches;
    size_t taken = 0;
    for (size_t i = 0; i < commentSpans.size();) {
        const u64 pageAt = commentSpans[i].page;
        const std::string header = readAt(fd, pageAt, 27);
        std::string page = readAt(fd, pageAt, 27 + u8(header[26]));
        u64 pageSize = page.size();
        for (size_t k = 27; k < page.size(); ++k)
            pageSize += u8(page[k]);
        page = readAt(fd, pageAt, pageSize);
        std::vector<OggPatch> parts;
        for (; i < commentSpans.size() && commentSpans[i].page == pageAt; ++i) {
            const Span& span = commentSpans[i];
            const std::string bytes = empty.substr(taken, span.size);
            page.replace(span.offset - pageAt, span.size, bytes);
            parts.push_back({span.offset, bytes});
            taken += span.size;
        }
        page.replace(22, 4, std::string(4, '\0'));
        patches.push_back({pageAt + 22, toLe32(oggCrc(page))});
        patches.insert(patches.end(), parts.begin(), parts.end());
    }
    return patches;
}

} // namespace gogo
