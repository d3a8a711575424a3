#include "JoinRule.h"

namespace gogo {

JoinRule::JoinRule(const SegmentPlan& plan) : warmUp_(plan.warmUp), giveUp_(plan.giveUp) {}

JoinRule::Step JoinRule::before(int64_t fed, int64_t laterStart) const
{
    // A late-started encoder's first frames are its own whatever the input: no state of it is
    // compared before its warm-up is over.
    if (fed < laterStart + warmUp_)
        return Step::Skip;
    if (fed >= laterStart + warmUp_ + giveUp_)
        return Step::GiveUp;
    return comparesAt(fed - laterStart - warmUp_) ? Step::Compare : Step::Skip;
}

bool JoinRule::comparesAt(int64_t sinceWarmUp)
{
    // Every frame for the first 64, then every 2nd up to 128, every 4th up to 256, and so on.
    constexpr int64_t dense = 64;
    if (sinceWarmUp < dense)
        return sinceWarmUp >= 0;
    int64_t gap = 1;
    while (dense * gap <= sinceWarmUp)
        gap *= 2;
    return sinceWarmUp % gap == 0;
}

int64_t JoinRule::handOver(const EncoderState& earlier, const EncoderState* later)
{
    return later ? provenHandOver(earlier, *later) : -1;
}

} // namespace gogo
