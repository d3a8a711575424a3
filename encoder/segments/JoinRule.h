// The one place that decides whether an encoder may hand over to a later-started one, and from which
// frame: asked frame by frame, in order, by the earlier encoder's thread.
#pragma once

#include "AgreeingRun.h"
#include "SegmentPlan.h"

#include <cstdint>

namespace gogo {

// What the two encoders wrote for one frame.
struct FrameEvidence {
    bool same = false;   // byte for byte, stuffing aside
    bool silent = false; // no main data: it proves nothing
};

class JoinRule {
public:
    explicit JoinRule(const SegmentPlan& plan);

    enum class Step {
        Skip,    // within the later encoder's warm-up: not compared
        GiveUp,  // the two are slow to agree: the earlier goes on in the later one's place
        Compare, // compare this frame
    };
    // Before `frame` of the earlier encoder is compared with the one started at laterStart.
    Step before(int64_t frame, int64_t laterStart) const;
    // The frame compared: true when the earlier encoder may hand over; handOver() is then the first
    // frame the later one writes.
    bool mayHandOver(int64_t frame, const FrameEvidence& evidence);
    // The comparison starts again: a frame skipped, or another later encoder.
    void reset() { run_.reset(); }
    // A hand-over is in sight: the frames since pending()'s start are not yet the earlier encoder's.
    bool pending() const { return run_.active(); }
    int64_t handOver() const { return run_.start(); }
    // The earlier encoder's frames before this one are final, next being the next frame to compare.
    int64_t settledBefore(int64_t next) const { return pending() ? run_.start() : next; }

private:
    int64_t warmUp_;
    int64_t giveUp_;
    AgreeingRun run_;
};

} // namespace gogo
