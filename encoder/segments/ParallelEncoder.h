// One file on all cores: the input cut into segments at frame boundaries, each encoded by its own LAME
// from its start, joined where two encoders' states are proven the same, which makes the result the
// file a single encoder writes.
#pragma once

#include "SegmentSource.h"

#include <cstdint>
#include <functional>
#include <lame/lame.h>
#include <memory>
#include <sndfile.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace gogo {

class CorePool;
class JoinOverride;
class PendingFile;

struct ParallelJob {
    std::string input; // the input's name, for messages
    SF_INFO info{};    // of the input, as opened by the caller
    int threads = 1;
    // Further cores to take while segments wait for a thread; those it holds as the encode starts
    // count among the threads.
    CorePool* pool = nullptr;
    // Each segment opens its own source: nothing holds the whole input.
    std::function<std::unique_ptr<SampleSource>(sf_count_t firstFrame)> openAt;
    // A LAME set up and initialised exactly as for a serial encode, or nullptr; the caller owns none.
    std::function<lame_global_flags*()> makeLame;
    // The serial encode's LAME, initialised: the settings every segment's encoder has too.
    const lame_global_flags* settings = nullptr;
    // Input samples per channel whose frames are in the output, never decreasing; the input's length
    // only once the file is complete.
    std::function<void(int64_t)> progress;
    off_t streamStart = 0; // where the stream begins in the output (after anything written before it)
};

struct ParallelOutcome {
    enum Result { Done, Declined, Failed } result = Declined;
    std::string error; // for Failed: one line, the MP3 is not complete
};

// Encodes into output (from its current end) and rewrites the Info tag, or declines: too short to
// gain, resampled, a coding that does not seek exactly, a file that does not read to its end; then
// nothing has been written and the caller encodes serially.
ParallelOutcome encodeInSegments(const ParallelJob& job, PendingFile& output);

// What only the tests' build of the encoder sets (gogo_for_tests, from its environment): the shipped
// encoder has none.
struct SegmentTestSettings {
    int64_t giveUp = -1;                // frames of a later encoder's before the earlier takes its place
    const JoinOverride* join = nullptr; // joins decided otherwise than by state
    std::vector<int64_t> starts;        // the segments' first frames, in place of the plan's
    bool log = false;                   // what became of each segment, on stderr
};
extern const SegmentTestSettings* segmentTestSettings;

// The number of threads for --threads 0: every core this process may use.
int defaultThreads();

} // namespace gogo
