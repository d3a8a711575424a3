// The tests' build of the encoder: settings of theirs read from the environment as it starts, which the
// shipped encoder never reads.
//   GOGO_SEGMENT_LOG=1              what became of each segment, on stderr
//   GOGO_SEGMENT_GIVE_UP=N          frames before an earlier encoder takes a later one's place
//   GOGO_SEGMENT_FRAMES_ALONE=N     join where N frames agree, whatever the encoders' states
//   GOGO_SEGMENT_STARTS=0,F1,F2...  the segments' first frames
#include "ParallelEncoder.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const gogo::SegmentTestSettings* readSettings()
{
    static gogo::SegmentTestSettings settings;
    settings.log = std::getenv("GOGO_SEGMENT_LOG") != nullptr;
    if (const char* giveUp = std::getenv("GOGO_SEGMENT_GIVE_UP"))
        settings.giveUp = std::atol(giveUp);
    if (const char* alone = std::getenv("GOGO_SEGMENT_FRAMES_ALONE"))
        settings.framesAlone = std::atoi(alone);
    if (const char* starts = std::getenv("GOGO_SEGMENT_STARTS")) {
        std::istringstream list(starts);
        for (std::string start; std::getline(list, start, ',');)
            settings.starts.push_back(std::atoll(start.c_str()));
    }
    return &settings;
}

const bool installed = (gogo::segmentTestSettings = readSettings(), true);

} // namespace
