// The one place that decides whether an encoder may hand over to a later-started one, and from which
// frame: asked by the earlier encoder's thread each time it has been fed another frame of input.
#pragma once

#include "JoinProof.h"
#include "SegmentPlan.h"
#include "SegmentStream.h"

#include <cstdint>

namespace gogo {

class JoinRule {
public:
    explicit JoinRule(const SegmentPlan& plan);

    enum class Step {
        Skip,    // within the later encoder's warm-up, or not a frame they are compared at
        GiveUp,  // the two are slow to become equal: the earlier goes on in the later one's place
        Compare, // compare the two now
    };
    // Before the earlier encoder, fed `fed` frames of input, is compared with the one started at
    // laterStart. Both encoders digest their states only where this says Compare.
    Step before(int64_t fed, int64_t laterStart) const;
    // Whether two encoders are compared this many frames of input after the later one's warm-up: every
    // frame at first, where most become equal, then ever more sparsely, each gap at most a 32nd of the
    // frames since the warm-up. Once equal after the same input, two encoders stay equal: a sparser
    // comparison only finds the join a little later, never a different stream.
    static bool comparesAt(int64_t sinceWarmUp);
    // Both fed the same frames of input: the first frame the later encoder writes in the earlier's
    // place, or -1 while it may not (its state after that input unknown, or not the earlier's).
    static int64_t handOver(const EncoderState& earlier, const EncoderState* later);

private:
    int64_t warmUp_;
    int64_t giveUp_;
};

// A join decided otherwise than by the encoders' states: only the tests' build of the encoder has one
// (tests/encoder/TestSeams.cpp), to show what such a join would write.
class JoinOverride {
public:
    virtual ~JoinOverride() = default;
    // The earlier encoder's frames, its first at earlierStart, and the later one's: the frame the
    // later one writes from, or -1. settled: the earlier's frames before it are its own, raised where
    // this learns that more are; nextFrame: the first frame the earlier has not encoded.
    virtual int64_t handOver(const SegmentStream& earlier, int64_t earlierStart, const SegmentStream& later,
                             int64_t laterStart, int64_t warmUp, int64_t nextFrame,
                             int64_t& settled) const = 0;
};

} // namespace gogo
