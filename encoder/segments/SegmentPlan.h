// Where the segments of a parallel encode start, and how their encoders are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gogo {

class JoinOverride;

struct SegmentPlan {
    // The first audio frame each segment's encoder writes; starts[0] is 0, and every start is a
    // multiple of the padding period. Fewer than two segments: encode serially.
    std::vector<int64_t> starts;
    int64_t totalFrames = 0;
    // An encoder's state is compared with a later-started one's from warmUp frames after that one's
    // start; they join where the two are equal.
    int64_t warmUp = 0;
    // Only in the tests' build: joins decided otherwise than by state, to show what such a join does.
    // Null: by state.
    const JoinOverride* joinOverride = nullptr;
    // After this many frames of the later one's without agreement, the earlier encoder takes its place.
    int64_t giveUp = 0;
    // Once every segment is taken, a free thread may start a late encoder on any multiple of this
    // inside what is left of a running one (a late encoder starts on the padding period). 0: never.
    int64_t splitPeriod = 0;
};

// samples: per channel, as the input holds them. Segments are long enough that the joins' overlap
// costs little and short enough that what the threads hold stays small; on long inputs there are
// several per thread, a multiple of the threads, so that they end together. frameBytes: the largest
// frame the encoder writes, 0 for any.
SegmentPlan planSegments(uint64_t samples, int samplesPerFrame, int paddingPeriod, int threads,
                         int frameBytes = 0);

} // namespace gogo
