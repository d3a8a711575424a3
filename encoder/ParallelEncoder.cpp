#include "ParallelEncoder.h"

#include "CpuBudget.h"
#include "ExactSeek.h"
#include "FrameRepacker.h"
#include "LameTag.h"
#include "PendingFile.h"
#include "SegmentPlan.h"
#include "SegmentStream.h"
#include "SoundInput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace gogo {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const noexcept { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

// A segment's own view of the input: the same file opened again, so that its reading position is its
// own, read exactly as the serial encode reads it.
class SegmentSource : public SampleSource {
public:
    ~SegmentSource() override
    {
        sound_.reset();
        if (fd_ >= 0)
            close(fd_);
    }
    bool open(int fd, const SF_INFO& expected, sf_count_t firstFrame)
    {
        fd_ = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        struct stat original {};
        struct stat again {};
        if (fstat(fd, &original) != 0 || fstat(fd_, &again) != 0 || original.st_dev != again.st_dev ||
            original.st_ino != again.st_ino)
            return false;
        std::string error, warning;
        sound_ = SoundInput::open(fd_, error, warning);
        return sound_ && sound_->info().frames == expected.frames &&
               sound_->info().channels == expected.channels &&
               sf_seek(sound_->handle(), firstFrame, SEEK_SET) == firstFrame;
    }
    sf_count_t read(int* samples, sf_count_t frames) override { return sound_->read(samples, frames); }

private:
    int fd_ = -1;
    std::unique_ptr<SoundInput> sound_;
};

struct Segment {
    int64_t start = 0; // first audio frame, in the whole stream's count
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<SegmentStream> stream;
    size_t published = 0; // frames the neighbour before may compare
    bool ended = false;
    bool failed = false;
    int64_t handOver = -1; // the first frame taken from the next segment
    bool forced = false;
    std::vector<uint8_t> tag; // the last segment's own Info tag, the template for the stream's
    std::chrono::steady_clock::time_point finished;
    size_t encodedFrames = 0;
};

// How far a forced join may move main data on before the next encoder's reservoir must have taken it up.
constexpr size_t maxShiftFrames = 256;

class Run {
public:
    Run(const ParallelJob& job, const SegmentPlan& plan, int samplesPerFrame, bool tagFrame)
        : job_(job), plan_(plan), samplesPerFrame_(samplesPerFrame), segments_(plan.starts.size())
    {
        for (size_t k = 0; k < segments_.size(); ++k) {
            segments_[k].start = plan.starts[k];
            segments_[k].stream = std::make_unique<SegmentStream>(get_lame_short_version(), tagFrame);
        }
    }

    // Threads take segments from the last to the first: whichever segment a thread waits on, the one
    // after it, was taken before, so it is running or done, and more segments than threads cannot
    // deadlock. The spare segments even out threads that run slower than others.
    bool encode(int threads)
    {
        nextSegment_ = int64_t(segments_.size()) - 1;
        std::vector<std::thread> workers;
        for (size_t i = 0; i < std::min(size_t(threads), segments_.size()); ++i) {
            try {
                workers.emplace_back([this] { work(); });
            } catch (...) {
                break; // the threads that did start take its segments
            }
        }
        if (workers.empty())
            return false;
        for (std::thread& worker : workers)
            worker.join();
        return !aborted_;
    }

    Segment& segment(size_t k) { return segments_[k]; }
    size_t count() const { return segments_.size(); }

private:
    void work()
    {
        for (int64_t k = nextSegment_--; k >= 0 && !aborted_; k = nextSegment_--) {
            try {
                encodeSegment(size_t(k));
            } catch (...) {
                fail(segments_[size_t(k)]);
            }
        }
    }

    void fail(Segment& segment)
    {
        {
            const std::lock_guard lock(segment.mutex);
            segment.failed = segment.ended = true;
        }
        aborted_ = true;
        segment.changed.notify_all();
        // Whoever waits on another segment must see the abort too.
        for (Segment& other : segments_)
            other.changed.notify_all();
    }

    void progress(int64_t samples)
    {
        if (samples <= 0)
            return;
        const std::lock_guard lock(progressMutex_);
        done_ += samples;
        if (job_.progress)
            job_.progress(done_);
    }

    void encodeSegment(size_t k)
    {
        Segment& segment = segments_[k];
        const bool last = k + 1 == segments_.size();
        const int64_t total = job_.info.frames;
        int64_t at = segment.start * samplesPerFrame_;
        const std::unique_ptr<SampleSource> source = job_.openAt(at);
        const Lame lame(job_.makeLame());
        if (!source || !lame)
            return fail(segment);
        const int channels = job_.info.channels;
        {
            // Its own frames, a usual join, and then some; a constant bit rate bounds each frame.
            const size_t frames = size_t(plan_.segmentEnd(k) - segment.start) + (last ? 8 : 96);
            const size_t frameBytes = size_t(
                samplesPerFrame_ / 8 * lame_get_brate(job_.settings) * 1000 / job_.info.samplerate + 1);
            const std::lock_guard lock(segment.mutex);
            segment.stream->reserve(frames, frameBytes);
        }

        // The samples this segment counts for progress: its own range, not the run-up or the overlap.
        const int64_t ownEnd = std::min(total, plan_.segmentEnd(k) * samplesPerFrame_);
        // Small steps, so that a segment stops soon after it has joined the next.
        const int64_t step = 4 * samplesPerFrame_;
        std::vector<int> samples(size_t(step) * size_t(channels));
        std::vector<unsigned char> mp3(size_t(step) * 5 / 4 + 7200);
        size_t compared = 0;
        int agreeing = 0;
        int64_t runStart = 0;
        while (!aborted_) {
            const sf_count_t frames = source->read(samples.data(), step);
            if (frames <= 0)
                break;
            const int bytes =
                channels == 2 ? lame_encode_buffer_interleaved_int(lame.get(), samples.data(), int(frames),
                                                                   mp3.data(), int(mp3.size()))
                              : lame_encode_buffer_int(lame.get(), samples.data(), samples.data(),
                                                       int(frames), mp3.data(), int(mp3.size()));
            if (bytes < 0 || !publish(segment, mp3.data(), size_t(bytes)))
                return fail(segment);
            progress(std::clamp<int64_t>(ownEnd, at, at + frames) - at);
            at += frames;
            if (!last) {
                const int joined = join(k, compared, agreeing, runStart);
                if (joined < 0)
                    return fail(segment);
                if (joined > 0)
                    return end(segment);
            }
        }
        if (aborted_)
            return;
        // Only the last segment reaches the end of the input; the others join before it.
        if (!last || at != total)
            return fail(segment);
        const int bytes = lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()));
        if (bytes < 0 || !publish(segment, mp3.data(), size_t(bytes)) || !segment.stream->finish())
            return fail(segment);
        segment.tag.resize(4096);
        segment.tag.resize(lame_get_lametag_frame(lame.get(), segment.tag.data(), segment.tag.size()));
        end(segment);
    }

    bool publish(Segment& segment, const unsigned char* data, size_t size)
    {
        {
            const std::lock_guard lock(segment.mutex);
            if (!segment.stream->append(data, size))
                return false;
            segment.published = segment.stream->frameCount();
        }
        segment.changed.notify_all();
        return true;
    }

    void end(Segment& segment)
    {
        {
            const std::lock_guard lock(segment.mutex);
            segment.ended = true;
            segment.finished = std::chrono::steady_clock::now();
            segment.encodedFrames = segment.stream->frameCount();
            // Kept until the layout, with more segments than threads: only what it holds.
            segment.stream->compact();
        }
        segment.changed.notify_all();
    }

    // Compares segment k's new frames with the next segment's. 1: joined, 0: go on, -1: failed.
    int join(size_t k, size_t& compared, int& agreeing, int64_t& runStart)
    {
        Segment& own = segments_[k];
        Segment& next = segments_[k + 1];
        const SegmentStream& mine = *own.stream; // only this thread changes it
        for (; compared < mine.frameCount(); ++compared) {
            const int64_t frame = own.start + int64_t(compared);
            if (frame < plan_.joinSearchStart(k))
                continue;
            const size_t theirs = size_t(frame - next.start);
            std::unique_lock lock(next.mutex);
            next.changed.wait(lock, [&] { return next.published > theirs || next.ended || aborted_; });
            if (next.published <= theirs)
                return -1;
            // Silent frames agree whatever the encoders' state: they prove nothing, but break no run.
            if (!sameFrame(mine, compared, *next.stream, theirs)) {
                agreeing = 0;
            } else if (agreeing > 0 || mine.frame(compared).dataBits > 0) {
                if (agreeing == 0)
                    runStart = frame;
                if (mine.frame(compared).dataBits > 0)
                    ++agreeing;
            }
            if (agreeing >= plan_.agreeRun) {
                own.handOver = runStart;
                return 1;
            }
            if (frame >= plan_.joinSearchEnd(k))
                return forceJoin(k, lock) ? 1 : -1;
        }
        return 0;
    }

    // The two never agreed: hand over at the latest frame whose main data fits in the room this
    // segment's frames leave, so that no frame's main data moves; failing that, at the latest frame
    // from which the repacker can move main data later until the next segment's reservoir takes the
    // shift up. Called with next.mutex held.
    bool forceJoin(size_t k, std::unique_lock<std::mutex>& lock)
    {
        Segment& own = segments_[k];
        for (const bool shift : {false, true}) {
            for (int64_t frame = plan_.joinSearchEnd(k); frame >= plan_.joinSearchStart(k); --frame) {
                if (fitsAt(k, frame, shift, lock)) {
                    own.handOver = frame;
                    own.forced = true;
                    return true;
                }
            }
        }
        return false;
    }

    // Lays the next segment's frames from `frame` on after this one's, as the repacker will.
    bool fitsAt(size_t k, int64_t frame, bool shift, std::unique_lock<std::mutex>& lock)
    {
        const Segment& own = segments_[k];
        Segment& next = segments_[k + 1];
        const ParsedFrame& before = own.stream->frame(size_t(frame - 1 - own.start));
        // Main data space offsets in this segment's count.
        const int64_t offset = int64_t(own.stream->frame(size_t(frame - own.start)).bodyStart) -
                               int64_t(next.stream->frame(size_t(frame - next.start)).bodyStart);
        uint64_t dataEnd = before.dataEndBit();
        // However far the next encoder has got, the answer must be the same: wait for the frames it needs.
        const size_t first = size_t(frame - next.start);
        for (size_t i = first; i < first + maxShiftFrames; ++i) {
            next.changed.wait(lock, [&] { return next.published > i || next.ended || aborted_; });
            if (next.published <= i)
                return false;
            const ParsedFrame& theirs = next.stream->frame(i);
            const uint64_t bodyStart = uint64_t(int64_t(theirs.bodyStart) + offset);
            const uint64_t wanted = bodyStart - uint64_t(theirs.mainDataBegin);
            const uint64_t start = std::max(wanted, (dataEnd + 7) / 8);
            if (start == wanted)
                return true; // from here on every frame lies where its encoder put it
            if (!shift || start > bodyStart ||
                start * 8 + uint64_t(theirs.dataBits) >
                    (bodyStart + theirs.header.size - theirs.header.sideInfoEnd) * 8)
                return false;
            dataEnd = start * 8 + uint64_t(theirs.dataBits);
        }
        return false;
    }

    const ParallelJob& job_;
    const SegmentPlan& plan_;
    const int64_t samplesPerFrame_;
    std::vector<Segment> segments_;
    std::atomic<bool> aborted_ = false;
    std::atomic<int64_t> nextSegment_ = 0;
    std::mutex progressMutex_;
    int64_t done_ = 0;
};

} // namespace

int defaultThreads()
{
    return usableCores();
}

std::unique_ptr<SampleSource> openSoundAt(int fd, const SF_INFO& expected, sf_count_t firstFrame)
{
    auto source = std::make_unique<SegmentSource>();
    if (!source->open(fd, expected, firstFrame))
        return nullptr;
    return source;
}

ParallelOutcome encodeInSegments(const ParallelJob& job, PendingFile& output)
{
    ParallelOutcome outcome;
    if (job.threads < 2 || !job.makeLame || !job.openAt || !job.settings || !seeksExactly(job.info))
        return outcome;
    const lame_global_flags* const settings = job.settings;
    if (lame_get_in_samplerate(settings) != lame_get_out_samplerate(settings) ||
        lame_get_VBR(settings) != vbr_off || lame_get_error_protection(settings) ||
        lame_get_disable_reservoir(settings) || lame_get_free_format(settings))
        return outcome;
    const int rate = lame_get_out_samplerate(settings);
    const int frameSamples = samplesPerFrame(rate >= 32000);
    // GOGO_MAX_OVERLAP lets the tests force joins where encoders would agree later.
    const char* overlap = std::getenv("GOGO_MAX_OVERLAP");
    const SegmentPlan plan =
        planSegments(uint64_t(job.info.frames), frameSamples, paddingPeriod(rate, lame_get_brate(settings)),
                     job.threads, overlap ? std::atol(overlap) : defaultMaxOverlap);
    if (plan.starts.size() < 2)
        return outcome;

    const auto began = std::chrono::steady_clock::now();
    Run run(job, plan, frameSamples, lame_get_bWriteVbrTag(settings) != 0);
    const bool encoded = run.encode(job.threads);
    const auto joined = std::chrono::steady_clock::now();
    if (!encoded)
        return outcome; // the serial encode will meet and report whatever went wrong here

    // From here on the output has been written to: no way back to a serial encode.
    outcome.result = ParallelOutcome::Failed;
    outcome.segments = int(run.count());
    std::string error;
    SegmentStream& first = *run.segment(0).stream;
    const size_t tagFrameSize = first.tagFrameSize();
    const off_t tagOffset = job.streamStart + off_t(first.prefix().size() - tagFrameSize);
    if (!output.write(first.prefix().data(), first.prefix().size(), error)) {
        outcome.error = error;
        return outcome;
    }
    FrameRepacker repacker(first.lameVersion(),
                           [&](const uint8_t* data, size_t size) { return output.write(data, size, error); });
    int64_t from = 0;
    for (size_t k = 0; k < run.count(); ++k) {
        Segment& segment = run.segment(k);
        SegmentStream& stream = *segment.stream;
        const int64_t to =
            k + 1 < run.count() ? segment.handOver : segment.start + int64_t(stream.frameCount());
        outcome.forcedJoins += segment.forced ? 1 : 0;
        for (int64_t frame = from; frame < to; ++frame) {
            if (!repacker.add(stream, size_t(frame - segment.start))) {
                outcome.error =
                    error.empty() ? job.input + ": encoding failed: the segments do not join into one stream"
                                  : error;
                return outcome;
            }
        }
        from = to;
        if (k + 1 < run.count())
            segment.stream.reset(); // written out: free it
    }
    const Segment& last = run.segment(run.count() - 1);
    if (!repacker.finish(last.stream->endGap())) {
        outcome.error = error;
        return outcome;
    }

    if (tagFrameSize > 0) {
        std::vector<uint8_t> tag = last.tag;
        TagFacts facts;
        facts.frames = repacker.frames();
        facts.streamBytes = uint32_t(repacker.bytes() + tagFrameSize);
        facts.musicCrc = repacker.crc();
        facts.modeExtension = repacker.lastModeExtension();
        facts.encoderDelay = lame_get_encoder_delay(settings);
        facts.padding = encoderPadding(uint64_t(job.info.frames), frameSamples);
        if (tag.size() != tagFrameSize || !rewriteLameTag(tag.data(), tag.size(), facts)) {
            outcome.error = job.input + ": encoding failed: the Info tag cannot be written";
            return outcome;
        }
        if (!output.writeAt(tagOffset, tag.data(), tag.size(), error)) {
            outcome.error = error;
            return outcome;
        }
    }
    if (std::getenv("GOGO_SEGMENT_LOG")) {
        // For the tests and the benchmark: where the segments began and joined.
        const auto ms = [](auto since, auto until) {
            return std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - since).count());
        };
        std::string log;
        for (size_t k = 0; k < run.count(); ++k) {
            const Segment& segment = run.segment(k);
            log += "segment " + std::to_string(k) + " from frame " + std::to_string(segment.start);
            if (k + 1 < run.count())
                log += std::string(segment.forced ? ", forced join at " : ", joined at ") +
                       std::to_string(segment.handOver);
            log += " (" + std::to_string(segment.encodedFrames) + " frames in " +
                   ms(began, segment.finished) + " ms)\n";
        }
        log += "relaid " + std::to_string(repacker.relaidFrames()) + "\n";
        log += "encoded in " + ms(began, joined) + " ms, laid out in " +
               ms(joined, std::chrono::steady_clock::now()) + " ms\n";
        fputs(log.c_str(), stderr);
    }
    outcome.result = ParallelOutcome::Done;
    return outcome;
}

} // namespace gogo
