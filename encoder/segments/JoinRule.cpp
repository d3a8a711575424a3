#include "JoinRule.h"

namespace gogo {

JoinRule::JoinRule(const SegmentPlan& plan) : warmUp_(plan.warmUp), giveUp_(plan.giveUp), run_(plan.agreeRun)
{
}

JoinRule::Step JoinRule::before(int64_t frame, int64_t laterStart) const
{
    // A late-started encoder's first frames are its own whatever the input; agreeing there would be
    // coincidence.
    if (frame < laterStart + warmUp_)
        return Step::Skip;
    // A run of agreeing frames under way is seen to its end first.
    if (!pending() && frame >= laterStart + warmUp_ + giveUp_)
        return Step::GiveUp;
    return Step::Compare;
}

bool JoinRule::mayHandOver(int64_t frame, const FrameEvidence& evidence)
{
    return run_.add(frame, evidence.same, evidence.silent);
}

} // namespace gogo
