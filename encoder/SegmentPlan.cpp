#include "SegmentPlan.h"

#include <algorithm>

namespace gogo {

namespace {

// Below this a segment spends more on catching up with its predecessor than it saves.
constexpr int64_t minSegmentFrames = 128;
// Long inputs get up to this many segments per thread, each at least queuedSegmentFrames long (about
// 27 s at 44.1 kHz, where the overlap costs some 4%): a thread that gets less of a shared machine's
// time than the others then does fewer of them, rather than holding up the end.
constexpr int64_t segmentsPerThread = 4;
constexpr int64_t queuedSegmentFrames = 1024;
constexpr int agreeRunFrames = 8;
// Frames a new encoder writes before its agreement means anything: early on, two encoders may write the
// same frames for a while and part again.
constexpr int64_t warmUpFrames = 32;
// What a join usually costs the segment before it: the warm-up, the run of agreeing frames, and the
// few frames LAME holds back.
constexpr int64_t joinFrames = warmUpFrames + agreeRunFrames + 6;

} // namespace

int64_t SegmentPlan::joinSearchStart(size_t k) const
{
    return starts[k + 1] + warmUpFrames;
}

int64_t SegmentPlan::joinSearchEnd(size_t k) const
{
    // The join must land before the next segment's own join can begin, so each segment keeps some frames.
    const int64_t room = segmentEnd(k + 1) - starts[k + 1] - agreeRun - 2;
    return starts[k + 1] + std::max(warmUpFrames, std::min(maxOverlap, room));
}

SegmentPlan planSegments(uint64_t samples, int samplesPerFrame, int paddingPeriod, int threads,
                         int64_t maxOverlap)
{
    SegmentPlan plan;
    plan.agreeRun = agreeRunFrames;
    plan.maxOverlap = maxOverlap;
    // Frames LAME writes: the 576-sample delay in front, at least 576 samples of padding behind.
    plan.totalFrames =
        int64_t((samples + 576 + 576 + uint64_t(samplesPerFrame) - 1) / uint64_t(samplesPerFrame));
    plan.starts.push_back(0);
    const int64_t byLength = plan.totalFrames / std::max<int64_t>(minSegmentFrames, paddingPeriod);
    const int64_t count =
        std::max(std::min<int64_t>(threads, byLength),
                 std::min<int64_t>(segmentsPerThread * threads, plan.totalFrames / queuedSegmentFrames));
    if (count < 2 || threads < 2)
        return plan;
    // Every segment but the last also encodes into the next until the two agree, which takes some
    // joinFrames: the last gets those frames of its own, so that all take about as long.
    const int64_t shared = std::max<int64_t>(plan.totalFrames / 2, plan.totalFrames - joinFrames);
    for (int64_t k = 1; k < count; ++k) {
        const int64_t start = shared * k / count / paddingPeriod * paddingPeriod;
        if (start - plan.starts.back() >= std::max<int64_t>(minSegmentFrames / 2, paddingPeriod))
            plan.starts.push_back(start);
    }
    // The last segment needs room for the join search too.
    while (plan.starts.size() > 1 && plan.totalFrames - plan.starts.back() < minSegmentFrames / 2)
        plan.starts.pop_back();
    return plan;
}

} // namespace gogo
