#include "JoinProof.h"

#include <algorithm>

namespace gogo {

EncoderState captureState(const lame_global_flags* lame, int64_t firstFrame)
{
    EncoderState state;
    if (lame_state_digest(lame, &state.digest) == 0)
        state.nextFrame = firstFrame + lame_get_frameNum(lame);
    return state;
}

int64_t provenHandOver(const EncoderState& earlier, const EncoderState& later)
{
    // Fed the same samples, both have encoded the same frames; anything else is no proof.
    if (!earlier.valid() || earlier.nextFrame != later.nextFrame)
        return -1;
    if (earlier.digest.word[0] != later.digest.word[0] || earlier.digest.word[1] != later.digest.word[1])
        return -1;
    return earlier.nextFrame;
}

void StateLog::record(int64_t fed, const EncoderState& state)
{
    // Fed again from an earlier frame: what came after it is no longer this encoder's.
    while (!states_.empty() && states_.back().first >= fed)
        states_.pop_back();
    states_.emplace_back(fed, state);
}

const EncoderState* StateLog::at(int64_t fed) const
{
    const auto found = std::lower_bound(states_.begin(), states_.end(), fed,
                                        [](const auto& entry, int64_t f) { return entry.first < f; });
    return found != states_.end() && found->first == fed ? &found->second : nullptr;
}

} // namespace gogo
