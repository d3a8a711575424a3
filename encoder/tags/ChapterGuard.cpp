/*
 * Finds chapter frames nested in other chapters of an ID3v2 body and returns the byte changes that
 * hide them; the body itself is not touched. A cheap count of chapter names settles tags with few
 * of them. Otherwise the frames are walked one by one, names inside a chapter are noted for
 * renaming, and a second scan counts the names the walk did not account for. That count decides
 * between renaming and blanking the whole body.
 */
#include "ChapterGuard.h"

#include <cstring>

namespace gogo {

namespace {

constexpr std::size_t headerSize = 10;

bool isChapterName(const unsigned char* p)
{
    return std::memcmp(p, "CHAP", 4) == 0 || std::memcmp(p, "CTOC", 4) == 0;
}

// Calls found(at) for each chapter name in [begin, end).
template <typename Found>
void forEachChapterName(const unsigned char* data, std::size_t begin, std::size_t end, Found found)
{
    for (std::size_t at = begin; at + 4 <= end;) {
        // The search stops three bytes early, so the four bytes compared next lie within the
        // range.
        const void* c = std::memchr(data + at, 'C', end - at - 3);
        if (!c)
            return;
        at = std::size_t(static_cast<const unsigned char*>(c) - data);
        if (isChapterName(data + at)) {
            found(at);
            at += 4;
        } else {
            ++at;
        }
    }
}

std::uint32_t bigEndian32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// As TagLib reads a synchsafe number: a plain one when a byte has its top bit set.
std::uint32_t synchsafe32(const unsigned char* p)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] & 0x80)
            return bigEndian32(p);
        // Seven bits a byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
        sum = sum << 7 | p[i];
    }
    return sum;
}

bool isFrameId(const unsigned char* data, std::size_t length, std::size_t at, int idLength = 4)
{
    // Testing at > length first keeps the unsigned subtraction from wrapping round.
    if (at > length || length - at < 4)
        return false;
    for (int i = 0; i < idLength; ++i) {
        const unsigned char c = data[at + std::size_t(i)];
        if ((c < 'A' || c > 'Z') && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

} // namespace

ChapterCheck checkChapters(const unsigned char* body, std::size_t size, int majorVersion, unsigned char flags)
{
    ChapterCheck check;
    if (majorVersion < 3 || majorVersion > 4)
        return check; // ID3v2.2 has no chapters
    std::size_t names = 0;
    forEachChapterName(body, 0, size, [&](std::size_t) { ++names; });
    if (names <= safeChapterCount)
        return check;

    // The frames as TagLib sees them: an ID3v2.3 tag with unsynchronisation is decoded first. A
    // chapter name holds no 0xFF, so its four bytes stay together in the file.
    std::vector<unsigned char> decoded;
    std::vector<std::size_t> fileAt;
    const unsigned char* data = body;
    std::size_t length = size;
    if (majorVersion == 3 && (flags & 0x80)) {
        decoded.reserve(size);
        fileAt.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            decoded.push_back(body[i]);
            fileAt.push_back(i);
            // FF 00 43 decodes to FF 43 with fileAt 0, 2: the zero after an FF is skipped, and
            // fileAt leads back to the place in the file.
            if (body[i] == 0xFF && i + 1 < size && body[i + 1] == 0)
                ++i;
        }
        data = decoded.data();
        length = decoded.size();
    }

    std::size_t pos = 0;
    std::size_t end = length;
    if ((flags & 0x40) && length >= 4) { // an extended header
        const std::size_t extended = synchsafe32(data);
        // The start moves forward and the end moves back by the same amount: 10 bytes of a
        // 1000-byte body give 10 and 990. Names beyond the walk's end still count as remaining
        // below.
        if (extended <= length) {
            pos += extended;
            end -= extended;
        }
    }
    if ((flags & 0x10) && end >= headerSize) // a footer
        end -= headerSize;

    std::vector<std::size_t> renamed;
    std::vector<std::size_t> topLevel;
    // The test on end keeps the subtraction from wrapping and leaves a whole frame header to read
    // at pos. A zero byte where an ID should be is padding and ends the walk.
    while (end > headerSize && pos < end - headerSize && data[pos] != 0) {
        const unsigned char* frame = data + pos;
        std::size_t frameSize = majorVersion == 3 ? bigEndian32(frame + 4) : synchsafe32(frame + 4);
        // Up to 127 both readings of a size agree. Above that, 00 00 01 00 is 128 synchsafe but
        // 256 plain, and the one that leads to another frame ID wins.
        if (majorVersion == 4 && frameSize > 127 && !isFrameId(data, length, pos + frameSize + headerSize)) {
            // iTunes writes ID3v2.4 tags with plain frame sizes, and TagLib reads them so.
            const std::size_t plain = bigEndian32(frame + 4);
            if (isFrameId(data, length, pos + plain + headerSize))
                frameSize = plain;
        }
        const bool lengthIndicator = majorVersion == 4 && (frame[9] & 0x01);
        // Such a frame has a three-letter ID padded with a zero byte, so only three characters are
        // checked.
        const bool itunesV22 = majorVersion == 3 && frame[3] == 0;
        if (frameSize <= (lengthIndicator ? 4u : 0u) || frameSize > length - pos ||
            !isFrameId(data, length, pos, itunesV22 ? 3 : 4))
            break;
        if (isChapterName(frame)) {
            topLevel.push_back(pos);
            const bool compressed = majorVersion == 3 ? (frame[9] & 0x80) : (frame[9] & 0x08);
            if (compressed)
                renamed.push_back(pos);
            else
                forEachChapterName(data, pos + headerSize, pos + headerSize + frameSize,
                                   [&](std::size_t at) { renamed.push_back(at); });
        }
        pos += headerSize + frameSize;
    }

    // Both lists were filled in ascending order, so one cursor in each keeps pace with the scan.
    std::size_t remaining = 0;
    std::size_t r = 0, t = 0;
    forEachChapterName(data, 0, length, [&](std::size_t at) {
        while (r < renamed.size() && renamed[r] < at)
            ++r;
        while (t < topLevel.size() && topLevel[t] < at)
            ++t;
        const bool isRenamed = r < renamed.size() && renamed[r] == at;
        const bool isTop = t < topLevel.size() && topLevel[t] == at;
        if (!isRenamed && !isTop)
            ++remaining;
    });
    if (remaining > safeChapterCount) {
        check.dropTag = true;
        // Zeros over the full body keep its size, and a walk that meets a zero first byte finds no
        // frame.
        check.changes.push_back({0, std::string(size, '\0')});
        return check;
    }
    check.leftOut = renamed.size();
    for (const std::size_t at : renamed) {
        const bool chapter = data[at + 1] == 'H';
        // The new name is four bytes long like the old one, so no size or offset in the tag
        // changes. The second letter tells CHAP from CTOC.
        check.changes.push_back({fileAt.empty() ? at : fileAt[at], chapter ? "XCHP" : "XTOC"});
    }
    return check;
}

} // namespace gogo
