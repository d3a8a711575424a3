/*
 * Cuts an encoder's byte output into parsed frames and one continuous main data space. append
 * queues bytes in pending_, takes the prefix once, then takes frames for as long as whole ones are
 * there; finish reads the stuffing behind the last frame, so it belongs after the last append.
 * Positions count from the stream's start, and frameBase_ and bodyBase_ turn them into indexes
 * once release has dropped the front.
 */
#include "SegmentStream.h"

#include <algorithm>
#include <cstring>

namespace gogo {

namespace {

// LAME's tag needs this much room after the side info; in a smaller frame it writes none.
constexpr size_t lameTagBytes = 156;
constexpr size_t maxTagFrame = 2880;

} // namespace

SegmentStream::SegmentStream(std::string lameVersion, bool tagFrame)
    : version_(std::move(lameVersion)), expectTagFrame_(tagFrame)
{
}

bool SegmentStream::append(const uint8_t* data, size_t size)
{
    pending_.insert(pending_.end(), data, data + size);
    // takePrefix also returns true when it merely needs more bytes, so prefixDone_ decides whether
    // frames may be read.
    if (!prefixDone_ && !takePrefix())
        return false;
    while (prefixDone_) {
        const size_t before = pendingAt_;
        if (!takeFrame())
            return false;
        // An incomplete frame is no error: it leaves pendingAt_ where it was, and the next append
        // tries it again.
        if (pendingAt_ == before)
            break;
    }
    // Parsed bytes are dropped only after more than 65536 have gathered, so the unparsed rest is
    // not moved on each call.
    if (pendingAt_ > (1u << 16)) {
        pending_.erase(pending_.begin(), pending_.begin() + long(pendingAt_));
        pendingAt_ = 0;
    }
    return true;
}

bool SegmentStream::takePrefix()
{
    const uint8_t* p = pending_.data() + pendingAt_;
    const size_t have = pending_.size() - pendingAt_;
    size_t length = 0;
    if (have >= 3 && std::memcmp(p, "ID3", 3) == 0) {
        if (have < 10)
            return true;
        // The size has 7 bits a byte and leaves out the 10-byte header: 00 00 02 01 is 257, so the
        // tag takes 267 bytes.
        length = 10 + (size_t(p[6] & 0x7F) << 21 | size_t(p[7] & 0x7F) << 14 | size_t(p[8] & 0x7F) << 7 |
                       size_t(p[9] & 0x7F));
        if (p[5] & 0x10)
            length += 10; // footer
    } else if (have < 4) {
        return true;
    }
    if (have < length + 4)
        return true;
    if (expectTagFrame_) {
        const auto header = parseFrameHeader(p + length, have - length);
        if (!header)
            return false;
        // At 128 kbit/s and 44100 Hz this is 417 bytes; with side info ending at byte 36 the tag
        // needs 192, so a placeholder frame is expected.
        const size_t size = size_t((header->mpeg1 ? 144000 : 72000) * header->bitRate / header->sampleRate);
        if (size >= header->sideInfoEnd + lameTagBytes && size <= maxTagFrame)
            tagFrameSize_ = size;
    }
    length += tagFrameSize_;
    if (have < length)
        return true;
    prefix_.assign(p, p + length);
    pendingAt_ += length;
    prefixDone_ = true;
    return true;
}

bool SegmentStream::takeFrame()
{
    const uint8_t* p = pending_.data() + pendingAt_;
    const size_t have = pending_.size() - pendingAt_;
    if (have < 4)
        return true;
    const auto header = parseFrameHeader(p, have);
    if (!header || header->crc || header->sideInfoEnd > sizeof(ParsedFrame::head))
        return false;
    if (have < header->size)
        return true;
    ParsedFrame frame;
    frame.header = *header;
    std::memcpy(frame.head.data(), p, header->sideInfoEnd);
    frame.bodyStart = bodyBase_ + body_.size();
    frame.mainDataBegin = mainDataBegin(*header, p);
    frame.dataBits = mainDataBits(*header, p);
    body_.insert(body_.end(), p + header->sideInfoEnd, p + header->size);
    pendingAt_ += header->size;

    // Main data may not start inside the previous frame's, reach back before the stream's start,
    // or run past this frame's own bytes.
    if (frame.dataStart() * 8 < lastDataEnd_ || frame.mainDataBegin > int(frame.bodyStart) ||
        frame.dataEndBit() > frame.bodyEnd() * 8)
        return false;
    // With bodyStart 1000 and mainDataBegin 200 the data starts at bit 6400; if the last data
    // ended at bit 6390, the gap is 10 bits.
    const int gapBits = int(frame.dataStart() * 8 - lastDataEnd_);
    const auto split = splitGap(body_.data(), size_t(lastDataEnd_ - bodyBase_ * 8), gapBits, false, version_);
    if (!split)
        return false;
    frame.gap = *split;
    lastDataEnd_ = frame.dataEndBit();
    frames_.push_back(frame);
    return true;
}

bool SegmentStream::finish()
{
    if (pending_.size() != pendingAt_)
        return false; // a partial frame at the end
    const uint64_t end = (bodyBase_ + body_.size()) * 8;
    const auto split =
        splitGap(body_.data(), size_t(lastDataEnd_ - bodyBase_ * 8), int(end - lastDataEnd_), true, version_);
    if (!split)
        return false;
    endGap_ = *split;
    return true;
}

void SegmentStream::reserve(size_t frames, size_t frameBytes)
{
    frames_.reserve(frames);
    body_.reserve(frames * frameBytes);
}

void SegmentStream::release(size_t frame)
{
    // Frames not parsed yet are not let go: they are still to come.
    frame = std::min(frame, frameCount());
    if (frame <= frameBase_)
        return;
    // What is kept: the main data of the frames still wanted, and what the next gap is read from.
    uint64_t keep = lastDataEnd_ / 8;
    if (frame < frameCount())
        keep = std::min(keep, this->frame(frame).dataStart());
    // Dropped in large pieces, so that moving what is kept costs little.
    const size_t drop = size_t(frame - frameBase_);
    // Returning here loses nothing: frameBase_ is unchanged, so a later call counts these frames
    // again.
    if (drop < 1024 && drop < frames_.size() / 2)
        return;
    frames_.erase(frames_.begin(), frames_.begin() + long(drop));
    frameBase_ = frame;
    const size_t bytes = size_t(keep - bodyBase_);
    body_.erase(body_.begin(), body_.begin() + long(bytes));
    bodyBase_ = keep;
}

bool sameFrame(const SegmentStream& a, size_t i, const SegmentStream& b, size_t j)
{
    const ParsedFrame& x = a.frame(i);
    const ParsedFrame& y = b.frame(j);
    // The side info fixes the main data's length, so once these bytes agree x.dataBits serves for
    // both frames.
    if (x.header.sideInfoEnd != y.header.sideInfoEnd || !(x.gap == y.gap) ||
        std::memcmp(x.head.data(), y.head.data(), x.header.sideInfoEnd) != 0)
        return false;
    // Main data starts on a byte in both.
    const size_t whole = size_t(x.dataBits / 8);
    const uint8_t* p = a.bodyAt(x.dataStart());
    const uint8_t* q = b.bodyAt(y.dataStart());
    if (std::memcmp(p, q, whole) != 0)
        return false;
    const int rest = x.dataBits % 8;
    // For 1003 bits, 125 whole bytes are compared above and 3 bits remain: the mask is 0xE0. With
    // no bits left over, the byte after the data is not read.
    const uint8_t mask = uint8_t(0xFF << (8 - rest));
    return rest == 0 || (p[whole] & mask) == (q[whole] & mask);
}

} // namespace gogo
