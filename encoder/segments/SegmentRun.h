// The threads of a parallel encode: each takes a segment no thread has taken (SegmentBoard says which),
// encodes it from its start, and runs on into the segments after it until JoinRule lets it hand over
// to a later encoder (where both encoders' states are equal after the same input); there the later
// one takes over. Frames that are final go to the sink
// in order as soon as they are, so a run holds only what its threads have not joined yet. Nothing is
// ever forced: where no later encoder agrees, an earlier one encodes on, to the end of the input if
// need be, and the stream is the serial encoder's.
#pragma once

#include "CorePool.h"
#include "JoinRule.h"
#include "SegmentBoard.h"
#include "SegmentPlan.h"
#include "SegmentSource.h"
#include "SegmentStream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <lame/lame.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gogo {

// Where the joined stream goes, frame by frame: take and finish are called by one thread at a time,
// without the run's lock; progress with it.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // False (and error set) stops the run.
    virtual bool take(const SegmentStream& stream, size_t frame, std::string& error) = 0;
    // After the last frame: stream is the one that reached the input's end, tag its encoder's Info tag.
    virtual bool finish(const SegmentStream& stream, const std::vector<uint8_t>& tag, std::string& error) = 0;
    // Frames given so far.
    virtual void progress(int64_t frames) = 0;
};

struct SegmentInput {
    std::string name; // for messages
    int channels = 0;
    int64_t frames = 0; // samples per channel
    int samplesPerFrame = 0;
    std::function<std::unique_ptr<SampleSource>(int64_t firstSample)> openAt;
    std::function<lame_global_flags*()> makeLame; // owned by the caller of it
    int bitRate = 0;
    int sampleRate = 0;
    bool tagFrame = true;
};

// The names of its threads: those that encode, and the one that takes cores from the pool.
inline constexpr const char* encodingThreadName = "gogo-encode";
inline constexpr const char* recruitingThreadName = "gogo-recruit";

class SegmentRun {
public:
    SegmentRun(const SegmentInput& input, const SegmentPlan& plan, FrameSink& sink);
    ~SegmentRun();

    // False with error() set when a segment could not be read or encoded, or the sink stopped; started
    // is false when no thread could be started (then the sink was given nothing). With a pool, a
    // further thread starts for each core taken from it while a segment waits for one, as long as
    // fewer than `ceiling` threads encode; `borrowed` of the threads asked for run on cores already
    // taken from it, each put back as its thread ends.
    bool run(int threads, bool& started, CorePool* pool = nullptr, int borrowed = 0, int ceiling = 0);
    const std::string& error() const { return error_; }
    // For the tests: what became of each segment.
    std::string log() const;
    // The most threads that encoded at once.
    int peakThreads() const;

private:
    struct Segment;

    void work();
    // Takes cores from the pool for segments no thread has taken, until none is left.
    void recruit(CorePool& pool, int ceiling);
    // Waits until a segment no thread has taken is within the window, with `extra` threads more than
    // encode now; the segment, or nothing when none is left.
    std::optional<size_t> waitForSegment(std::unique_lock<std::mutex>& lock, int extra);
    void threadBegins();
    void threadEnds();
    void begin(size_t k);
    void encodeSegment(size_t k);
    bool compare(size_t k, std::unique_lock<std::mutex>& lock);
    void cancel(size_t k);
    // Gives the sink what is final of the chain, as far as thread `self` may: with the lock held, which
    // it lets go of while it writes.
    void writeOut(std::unique_lock<std::mutex>& lock, size_t self);
    void fail(const std::string& message);
    bool stopped(size_t k) const;

    const SegmentInput& input_;
    const SegmentPlan& plan_;
    FrameSink& sink_;
    std::vector<Segment> segments_; // what each segment's thread keeps, beside the board
    SegmentBoard board_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int threads_ = 0; // encoding now
    int peakThreads_ = 0;
    bool done_ = false;
    bool writing_ = false; // a thread is giving the sink frames, outside the lock
    bool failed_ = false;
    std::string error_;
    std::chrono::steady_clock::time_point began_;
    std::chrono::steady_clock::time_point doneAt_;
};

} // namespace gogo
