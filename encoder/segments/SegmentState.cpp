/*
 * Gives the word the log prints for a segment's state; one that is untaken or still running comes
 * out as "unfinished".
 */
#include "SegmentState.h"

namespace gogo {

const char* describe(SegmentState state)
{
    switch (state) {
    case SegmentState::Joined:
        return "joined";
    case SegmentState::Ended:
        return "ended";
    case SegmentState::Cancelled:
        return "cancelled";
    case SegmentState::Absorbed:
        return "absorbed";
    case SegmentState::Untaken:
    case SegmentState::Running:
        break;
    }
    return "unfinished";
}

} // namespace gogo
