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
    return Step::Compare;
}

int64_t JoinRule::handOver(const EncoderState& earlier, const EncoderState* later)
{
    return later ? provenHandOver(earlier, *later) : -1;
}

} // namespace gogo
