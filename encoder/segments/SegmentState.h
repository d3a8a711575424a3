// What becomes of one segment of a parallel encode, and the only moves between those states:
//
//   Untaken --take--> Running --join--> Joined    (a later encoder writes on from the hand-over)
//      |                 |----end---> Ended       (it encoded to the input's end)
//      |                 '--cancel--> Cancelled   (not needed: an earlier encoder went on in its place)
//      '------absorb----> Absorbed                (no thread took it: the encoder before went through it)
//
// An earlier encoder that gives up on a Joined or Ended one goes on in its place too: that one becomes
// Cancelled. Cancelled and Absorbed are final.
#pragma once

namespace gogo {

enum class SegmentState { Untaken, Running, Joined, Ended, Cancelled, Absorbed };

// Whether a segment in `from` may move to `to`.
constexpr bool mayMove(SegmentState from, SegmentState to)
{
    switch (from) {
    case SegmentState::Untaken:
        return to == SegmentState::Running || to == SegmentState::Absorbed;
    case SegmentState::Running:
        return to == SegmentState::Joined || to == SegmentState::Ended || to == SegmentState::Cancelled;
    case SegmentState::Joined:
    case SegmentState::Ended:
        return to == SegmentState::Cancelled;
    case SegmentState::Cancelled:
    case SegmentState::Absorbed:
        break;
    }
    return false;
}

// No thread encodes it, nor will.
constexpr bool isSettled(SegmentState state)
{
    return state != SegmentState::Untaken && state != SegmentState::Running;
}

// For the log: "unfinished", "joined", "ended", "cancelled", "absorbed".
const char* describe(SegmentState state);

} // namespace gogo
