#include "SegmentPlan.h"

#include <algorithm>

namespace gogo {

namespace {

// Measured on recorded music (44.1 kHz songs, 22.05 kHz produced tracks), a late-started LAME writes
// the serial encoder's frames after 32 to 100 frames, up to 600 with -nopsy or at low rates, and once in
// a few hundred joins over 1000. Segments of at least minSegmentFrames keep the usual overlap (about
// 64 frames) near an eighth, and still give every core one of a four-minute song: a core left idle
// costs more than that overlap. At most maxSegmentFrames (40 s at 44.1 kHz) and maxSegmentBytes of MP3
// bound what each holds.
constexpr int64_t minSegmentFrames = 480;
constexpr int64_t maxSegmentFrames = 1536;
constexpr int64_t maxSegmentBytes = 1 << 20;
constexpr int64_t warmUpFrames = 32;
constexpr int64_t giveUpFrames = 1024;
// What a join usually costs the segment before it: the warm-up, and as many again until the states
// are equal.
constexpr int64_t joinFrames = warmUpFrames + 32;

} // namespace

SegmentPlan planSegments(uint64_t samples, int samplesPerFrame, int paddingPeriod, int threads,
                         int frameBytes)
{
    SegmentPlan plan;
    plan.warmUp = warmUpFrames;
    plan.giveUp = giveUpFrames;
    // Frames LAME writes: the 576-sample delay in front, at least 576 samples of padding behind.
    plan.totalFrames =
        int64_t((samples + 576 + 576 + uint64_t(samplesPerFrame) - 1) / uint64_t(samplesPerFrame));
    plan.starts.push_back(0);
    if (threads < 2)
        return plan;
    plan.splitPeriod = paddingPeriod;
    const int64_t longest = std::clamp<int64_t>(
        frameBytes > 0 ? maxSegmentBytes / frameBytes : maxSegmentFrames, minSegmentFrames, maxSegmentFrames);
    const int64_t perRound = int64_t(threads) * longest;
    const int64_t rounds = (plan.totalFrames + perRound - 1) / perRound;
    const int64_t count = std::min(int64_t(threads) * rounds, plan.totalFrames / minSegmentFrames);
    if (count < 2)
        return plan;
    // Every segment but the last also encodes into the next until the two agree: the last gets those
    // frames of its own, so that all take about as long.
    const int64_t shared = plan.totalFrames - joinFrames;
    for (int64_t k = 1; k < count; ++k) {
        const int64_t start = shared * k / count / paddingPeriod * paddingPeriod;
        if (start - plan.starts.back() >= std::max<int64_t>(minSegmentFrames / 2, paddingPeriod))
            plan.starts.push_back(start);
    }
    while (plan.starts.size() > 1 && plan.totalFrames - plan.starts.back() < minSegmentFrames / 2)
        plan.starts.pop_back();
    return plan;
}

} // namespace gogo
