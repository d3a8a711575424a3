// One encoder's output taken apart into frames: each frame's header and side info, the main data space
// (the frames' bytes after their side info, end to end), and how the stuffing in each gap was drained.
#pragma once

#include "Mp3Frame.h"
#include "Stuffing.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gogo {

struct ParsedFrame {
    FrameHeader header;
    std::array<uint8_t, 38> head{}; // the header and side info, header.sideInfoEnd bytes of it
    uint64_t bodyStart = 0;         // where this frame's own bytes begin in the main data space
    int mainDataBegin = 0;
    int dataBits = 0;
    GapSplit gap; // stuffing between the previous frame's main data and this one's

    uint64_t bodyEnd() const { return bodyStart + (header.size - header.sideInfoEnd); }
    uint64_t dataStart() const { return bodyStart - uint64_t(mainDataBegin); } // in bytes
    uint64_t dataEndBit() const { return dataStart() * 8 + uint64_t(dataBits); }
};

class SegmentStream {
public:
    // tagFrame: LAME writes a placeholder frame for its Info tag before the audio frames.
    SegmentStream(std::string lameVersion, bool tagFrame);

    // Takes more of the encoder's output; false when it is not the stream LAME writes.
    bool append(const uint8_t* data, size_t size);
    // The encoder has flushed: reads the stuffing after the last frame.
    bool finish();
    // Room for this many frames of at most frameBytes each, taken at once: grown piece by piece, the
    // segments' streams would leave freed holes behind them that add up across a long input.
    void reserve(size_t frames, size_t frameBytes);
    // The frames before `frame` are written out and will not be asked for again; `frame` may lie beyond
    // the frames parsed so far (after a join the written frames may run ahead).
    void release(size_t frame);

    // Frames are counted from the stream's first, released ones too.
    size_t frameCount() const { return frameBase_ + frames_.size(); }
    const ParsedFrame& frame(size_t i) const { return frames_[i - frameBase_]; }
    // What came before the first audio frame: an ID3v2 tag, the Info tag's placeholder frame.
    const std::vector<uint8_t>& prefix() const { return prefix_; }
    size_t tagFrameSize() const { return tagFrameSize_; }
    // Stuffing after the last frame's main data: its own drain, then the final flush.
    const GapSplit& endGap() const { return endGap_; }
    const std::string& lameVersion() const { return version_; }

private:
    bool takePrefix();
    bool takeFrame();

    std::string version_;
    bool expectTagFrame_;
    bool prefixDone_ = false;
    size_t tagFrameSize_ = 0;
    std::vector<uint8_t> pending_; // bytes not yet parsed
    size_t pendingAt_ = 0;
    std::vector<uint8_t> prefix_;
    std::vector<ParsedFrame> frames_; // from frame frameBase_ on
    size_t frameBase_ = 0;
    std::vector<uint8_t> body_; // the main data space from byte bodyBase_ on
    uint64_t bodyBase_ = 0;
    uint64_t lastDataEnd_ = 0;
    GapSplit endGap_;

    friend bool sameFrame(const SegmentStream&, size_t, const SegmentStream&, size_t);
    friend class FrameRepacker;
    const uint8_t* bodyAt(uint64_t offset) const { return body_.data() + (offset - bodyBase_); }
};

// The same frame in both streams, stuffing drains included, but for the alternating bits' phase.
bool sameFrame(const SegmentStream& a, size_t i, const SegmentStream& b, size_t j);

} // namespace gogo
