// Lays frames taken from several segment streams end to end as one stream: main data where each frame's
// encoder put it, and every gap's stuffing written again with one phase, as a single encoder would have
// written it. The music CRC of LAME's Info tag is taken as the bytes go out.
#pragma once

#include "SegmentStream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace gogo {

class FrameRepacker {
public:
    // sink gets the stream's bytes in order; it returns false to stop.
    using Sink = std::function<bool(const uint8_t*, size_t)>;
    FrameRepacker(std::string lameVersion, Sink sink);

    // False when the frame's main data overlaps the frame before's or the sink failed.
    bool add(const SegmentStream& stream, size_t frame);
    // endGap: how the last stream drained after its last frame.
    bool finish(const GapSplit& endGap);

    uint32_t frames() const { return frames_; }
    uint64_t bytes() const { return bytes_; }
    uint16_t crc() const { return crc_; }
    int lastModeExtension() const { return lastModeExtension_; }

private:
    struct Slot {
        uint64_t raw;       // offset of the frame in the stream
        uint64_t bodyStart; // offset of its own bytes in the main data space
        uint64_t bodyEnd;
        size_t headSize;
    };
    uint8_t& bodyByte(uint64_t offset);
    void copyBody(uint64_t offset, const uint8_t* data, size_t size);
    void putBit(uint64_t bit, int value);
    void writeGap(uint64_t from, int bits, const GapSplit& split);
    bool emitBefore(uint64_t bodyOffset);

    std::string version_;
    Sink sink_;
    std::vector<uint8_t> window_; // stream bytes from windowRaw_ on, not yet given to the sink
    uint64_t windowRaw_ = 0;
    std::deque<Slot> slots_;
    uint64_t bodyEnd_ = 0;
    uint64_t dataEnd_ = 0; // in bits
    bool flag_ = false;    // the alternating stuffing bit
    uint32_t frames_ = 0;
    uint64_t bytes_ = 0;
    uint16_t crc_ = 0;
    int lastModeExtension_ = 0;
};

} // namespace gogo
