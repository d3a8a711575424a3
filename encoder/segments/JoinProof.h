// Whether the later-started of two encoders fed the same input has become the earlier one: proven by
// a digest of everything in libmp3lame's state that decides what it writes from there on, taken by
// both after the same samples. Equal frames prove nothing (a quiet passage, a full reservoir and a
// different threshold-of-hearing adjustment write the same bytes for a while); equal states do.
#pragma once

#include <lame/lame.h>
#include <state_digest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace gogo {

// One encoder's state after it has been fed the input up to a frame.
struct EncoderState {
    lame_state_digest_t digest{};
    // The first frame it has not yet encoded, in the whole stream's count: from here on its frames
    // are written from this state alone.
    int64_t nextFrame = -1;
    bool valid() const { return nextFrame >= 0; }
};

// firstFrame: the frame the encoder's own first frame is in the whole stream. Invalid for an encoder
// whose state cannot be digested (one that resamples).
EncoderState captureState(const lame_global_flags* lame, int64_t firstFrame);

// Where the later encoder takes over from the earlier, both fed up to the same frame of input: the
// first frame neither has encoded, if their states are equal; -1 otherwise.
int64_t provenHandOver(const EncoderState& earlier, const EncoderState& later);

// An encoder's states, at the frames of input where an earlier encoder may come to compare.
class StateLog {
public:
    // fed: the frames of input fed so far, in the whole stream's count; rising from call to call.
    void record(int64_t fed, const EncoderState& state);
    const EncoderState* at(int64_t fed) const;
    // Frees what it holds.
    void clear() { states_ = {}; }

private:
    std::vector<std::pair<int64_t, EncoderState>> states_;
};

} // namespace gogo
