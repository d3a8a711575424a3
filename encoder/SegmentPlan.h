// Where the segments of a parallel encode start, and how far each may run into the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gogo {

struct SegmentPlan {
    // The first audio frame each segment's encoder writes; starts[0] is 0, and every start is a
    // multiple of the padding period. Fewer than two segments: encode serially.
    std::vector<int64_t> starts;
    int64_t totalFrames = 0;
    // Segment k runs on into segment k+1 until both encoders agree on `agreeRun` frames in a row,
    // counting from joinSearchStart(k); past joinSearchEnd(k) it gives up and joins where it can.
    int agreeRun = 0;
    int64_t maxOverlap = 0;
    int64_t joinSearchStart(size_t k) const;
    int64_t joinSearchEnd(size_t k) const;
    int64_t segmentEnd(size_t k) const { return k + 1 < starts.size() ? starts[k + 1] : totalFrames; }
};

// A late-started encoder takes some 35 to 50 frames to become the serial one, and a few hundred on
// dense material; a segment runs at most this far into the next before its join is forced.
constexpr int64_t defaultMaxOverlap = 480;

// samples: per channel, as the input holds them. One segment per thread, and on long inputs several,
// which the threads take in turn.
SegmentPlan planSegments(uint64_t samples, int samplesPerFrame, int paddingPeriod, int threads,
                         int64_t maxOverlap = defaultMaxOverlap);

} // namespace gogo
