#include "FrameRepacker.h"

#include "LameTag.h"

#include <algorithm>
#include <cstring>

namespace gogo {

FrameRepacker::FrameRepacker(std::string lameVersion, Sink sink)
    : version_(std::move(lameVersion)), sink_(std::move(sink))
{
}

uint8_t& FrameRepacker::bodyByte(uint64_t offset)
{
    // Main data reaches back a few frames at most: search from the newest.
    for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) {
        if (offset >= slot->bodyStart)
            return window_[size_t(slot->raw - windowRaw_ + slot->headSize + (offset - slot->bodyStart))];
    }
    return window_.front(); // not reached: the caller only writes behind the newest frame's end
}

void FrameRepacker::copyBody(uint64_t offset, const uint8_t* data, size_t size)
{
    // Slot by slot, from the one the data starts in.
    auto slot = slots_.rbegin();
    while (slot != slots_.rend() && offset < slot->bodyStart)
        ++slot;
    for (auto it = slot.base() - 1; size > 0; ++it) {
        const size_t room = size_t(it->bodyEnd - offset);
        const size_t n = std::min(room, size);
        std::memcpy(&window_[size_t(it->raw - windowRaw_ + it->headSize + (offset - it->bodyStart))], data,
                    n);
        data += n;
        size -= n;
        offset += n;
    }
}

void FrameRepacker::putBit(uint64_t bit, int value)
{
    if (value)
        bodyByte(bit >> 3) |= uint8_t(0x80 >> (bit & 7));
}

void FrameRepacker::writeGap(uint64_t from, int bits, const GapSplit& split)
{
    for (const int drain : {split.post, split.pre}) {
        writeDrain(drain, version_, flag_, [&](int i, int bit) { putBit(from + uint64_t(i), bit); });
        from += uint64_t(drain);
    }
    (void)bits;
}

bool FrameRepacker::emitBefore(uint64_t bodyOffset)
{
    // Everything before the first byte that main data may still be written into is final.
    uint64_t raw = windowRaw_ + window_.size();
    for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) {
        if (bodyOffset >= slot->bodyStart && bodyOffset < slot->bodyEnd) {
            raw = slot->raw + slot->headSize + (bodyOffset - slot->bodyStart);
            break;
        }
    }
    const size_t count = size_t(raw - windowRaw_);
    if (count < (1u << 16) && bodyOffset < bodyEnd_)
        return true; // not worth a write yet
    crc_ = tagCrc16(crc_, window_.data(), count);
    bytes_ += count;
    if (count > 0 && !sink_(window_.data(), count))
        return false;
    window_.erase(window_.begin(), window_.begin() + long(count));
    windowRaw_ = raw;
    while (!slots_.empty() && slots_.front().bodyEnd <= bodyOffset)
        slots_.pop_front();
    return true;
}

bool FrameRepacker::add(const SegmentStream& stream, size_t index)
{
    const ParsedFrame& frame = stream.frame(index);
    const size_t bodySize = size_t(frame.bodyEnd() - frame.bodyStart);
    Slot slot{windowRaw_ + window_.size(), bodyEnd_, bodyEnd_ + bodySize, frame.header.sideInfoEnd};
    window_.insert(window_.end(), frame.head.begin(), frame.head.begin() + long(slot.headSize));
    window_.resize(window_.size() + bodySize);
    slots_.push_back(slot);
    bodyEnd_ = slot.bodyEnd;

    // The main data goes where this frame's encoder put it; overlapping the frame before's, the two
    // encoders' frames do not make one encoder's stream.
    const uint64_t start = slot.bodyStart - std::min<uint64_t>(slot.bodyStart, uint64_t(frame.mainDataBegin));
    if (start * 8 < dataEnd_ || start * 8 + uint64_t(frame.dataBits) > slot.bodyEnd * 8)
        return false;

    const int gapBits = int(start * 8 - dataEnd_);
    const GapSplit split =
        gapBits == frame.gap.post + frame.gap.pre ? frame.gap : GapSplit{gapBits % 8, gapBits - gapBits % 8};
    writeGap(dataEnd_, gapBits, split);

    const uint8_t* data = stream.bodyAt(frame.dataStart());
    const size_t whole = size_t(frame.dataBits / 8);
    copyBody(start, data, whole);
    if (const int rest = frame.dataBits % 8)
        bodyByte(start + whole) = uint8_t(data[whole] & (0xFF << (8 - rest)));
    dataEnd_ = start * 8 + uint64_t(frame.dataBits);

    ++frames_;
    lastModeExtension_ = frame.header.modeExtension;
    return emitBefore(dataEnd_ / 8);
}

bool FrameRepacker::finish(const GapSplit& endGap)
{
    const int gapBits = int(bodyEnd_ * 8 - dataEnd_);
    writeGap(dataEnd_, gapBits,
             gapBits == endGap.post + endGap.pre ? endGap : GapSplit{gapBits % 8, gapBits - gapBits % 8});
    dataEnd_ = bodyEnd_ * 8;
    return emitBefore(bodyEnd_);
}

} // namespace gogo
