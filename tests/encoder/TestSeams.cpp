// The tests' build of the encoder: settings of theirs read from the environment as it starts, which the
// shipped encoder never reads.
//   GOGO_SEGMENT_LOG=1              what became of each segment, on stderr
//   GOGO_SEGMENT_GIVE_UP=N          frames before an earlier encoder takes a later one's place
//   GOGO_SEGMENT_FRAMES_ALONE=N     join where N frames agree, whatever the encoders' states
//   GOGO_SEGMENT_STARTS=0,F1,F2...  the segments' first frames
#include "JoinRule.h"
#include "ParallelEncoder.h"

#include <algorithm>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Join where the last `run` frames both encoders have written agree, the last of them with main data:
// taken for a proof, which it is not.
class FramesAlone : public gogo::JoinOverride {
public:
    explicit FramesAlone(int64_t run) : run_(run) {}

    int64_t handOver(const gogo::SegmentStream& earlier, int64_t earlierStart,
                     const gogo::SegmentStream& later, int64_t laterStart, int64_t warmUp, int64_t nextFrame,
                     int64_t& settled) const override
    {
        const int64_t end =
            std::min(earlierStart + int64_t(earlier.frameCount()), laterStart + int64_t(later.frameCount()));
        if (end - run_ < std::max(settled, laterStart + warmUp))
            return -1;
        bool data = false;
        for (int64_t f = end - run_; f < end; ++f) {
            if (!sameFrame(earlier, size_t(f - earlierStart), later, size_t(f - laterStart))) {
                settled = std::max(settled, std::min(f, nextFrame));
                return -1;
            }
            data = data || earlier.frame(size_t(f - earlierStart)).dataBits > 0;
        }
        return data ? end : -1;
    }

private:
    int64_t run_;
};

const gogo::SegmentTestSettings* readSettings()
{
    static gogo::SegmentTestSettings settings;
    settings.log = std::getenv("GOGO_SEGMENT_LOG") != nullptr;
    if (const char* giveUp = std::getenv("GOGO_SEGMENT_GIVE_UP"))
        settings.giveUp = std::atol(giveUp);
    if (const char* alone = std::getenv("GOGO_SEGMENT_FRAMES_ALONE"); alone && std::atoi(alone) > 0) {
        static const FramesAlone join(std::atoi(alone));
        settings.join = &join;
    }
    if (const char* starts = std::getenv("GOGO_SEGMENT_STARTS")) {
        std::istringstream list(starts);
        for (std::string start; std::getline(list, start, ',');)
            settings.starts.push_back(std::atoll(start.c_str()));
    }
    return &settings;
}

const bool installed = (gogo::segmentTestSettings = readSettings(), true);

} // namespace
