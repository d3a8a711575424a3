#include "JoinProof.h"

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
    // A gap starts the log afresh: at() answers only for frames it saw.
    if (!states_.empty() && fed != first_ + int64_t(states_.size()))
        states_.clear();
    if (states_.empty())
        first_ = fed;
    states_.push_back(state);
}

const EncoderState* StateLog::at(int64_t fed) const
{
    if (fed < first_ || fed >= first_ + int64_t(states_.size()))
        return nullptr;
    return &states_[size_t(fed - first_)];
}

} // namespace gogo
