// One file on all cores: the input cut into segments at frame boundaries, each encoded by its own LAME
// from a little before its start, joined where two neighbours write the same frames, which makes the
// result the file a single encoder writes.
#pragma once

#include <cstdint>
#include <functional>
#include <lame/lame.h>
#include <memory>
#include <sndfile.h>
#include <string>
#include <sys/types.h>

namespace gogo {

class PendingFile;

// The input's samples from one frame on, as 32-bit integers, interleaved, exactly as the serial encode
// reads them.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // 0 at the end or on an error.
    virtual sf_count_t read(int* samples, sf_count_t frames) = 0;
};

// A source over the file open on fd, opened again so that neither the caller's reading nor another
// segment's moves it, and read as SoundInput reads it. Null on failure.
std::unique_ptr<SampleSource> openSoundAt(int fd, const SF_INFO& expected, sf_count_t firstFrame);

struct ParallelJob {
    std::string input; // the input's name, for messages
    SF_INFO info{};    // of the input, as opened by the caller
    int threads = 1;
    // Each segment opens its own source: nothing holds the whole input.
    std::function<std::unique_ptr<SampleSource>(sf_count_t firstFrame)> openAt;
    // A LAME set up and initialised exactly as for a serial encode, or nullptr; the caller owns none.
    std::function<lame_global_flags*()> makeLame;
    // The serial encode's LAME, initialised: the settings every segment's encoder has too.
    const lame_global_flags* settings = nullptr;
    // Input samples per channel encoded so far, from one thread at a time, never decreasing.
    std::function<void(int64_t)> progress;
    off_t streamStart = 0; // where the stream begins in the output (after anything written before it)
};

struct ParallelOutcome {
    enum Result { Done, Declined, Failed } result = Declined;
    std::string error; // for Failed: one line, the MP3 is not complete
    int segments = 0;
    int forcedJoins = 0; // joins where the two encoders never agreed
};

// Encodes into output (from its current end) and rewrites the Info tag, or declines: too short to
// gain, resampled, a coding that does not seek exactly, or the segments do not join; then nothing has
// been written and the caller encodes serially.
ParallelOutcome encodeInSegments(const ParallelJob& job, PendingFile& output);

// The number of threads for --threads 0: every core this process may use.
int defaultThreads();

} // namespace gogo
