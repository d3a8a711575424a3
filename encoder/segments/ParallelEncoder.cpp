#include "ParallelEncoder.h"

#include "CorePool.h"
#include "CpuBudget.h"
#include "ExactSeek.h"
#include "FrameRepacker.h"
#include "LameTag.h"
#include "PendingFile.h"
#include "SegmentPlan.h"
#include "SegmentRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <optional>
#include <utility>

namespace gogo {

const SegmentTestSettings* segmentTestSettings = nullptr;

namespace {

// The joined frames into the output, and the Info tag rewritten in place when the last is in.
class StreamWriter : public FrameSink {
public:
    StreamWriter(const ParallelJob& job, PendingFile& output, int64_t totalFrames, int samplesPerFrame)
        : job_(job), output_(output), totalFrames_(totalFrames), samplesPerFrame_(samplesPerFrame)
    {
    }

    bool take(const SegmentStream& stream, size_t frame, std::string& error) override
    {
        if (!repacker_) {
            // The first segment's stream starts with the Info tag's placeholder frame.
            tagFrameSize_ = stream.tagFrameSize();
            tagOffset_ = job_.streamStart + off_t(stream.prefix().size() - tagFrameSize_);
            if (!output_.write(stream.prefix().data(), stream.prefix().size(), error))
                return false;
            repacker_.emplace(stream.lameVersion(), [this](const uint8_t* data, size_t size) {
                return output_.write(data, size, sinkError_);
            });
        }
        if (repacker_->add(stream, frame))
            return true;
        error = sinkError_.empty()
                    ? job_.input + ": encoding failed: the segments do not join into one stream"
                    : sinkError_;
        return false;
    }

    bool finish(const SegmentStream& stream, const std::vector<uint8_t>& tag, std::string& error) override
    {
        if (!repacker_ || !repacker_->finish(stream.endGap())) {
            error = sinkError_.empty() ? job_.input + ": encoding failed: no frames" : sinkError_;
            return false;
        }
        if (tagFrameSize_ == 0)
            return true;
        std::vector<uint8_t> frame = tag;
        TagFacts facts;
        facts.frames = repacker_->frames();
        facts.streamBytes = uint32_t(repacker_->bytes() + tagFrameSize_);
        facts.musicCrc = repacker_->crc();
        facts.modeExtension = repacker_->lastModeExtension();
        facts.encoderDelay = lame_get_encoder_delay(job_.settings);
        facts.padding = encoderPadding(uint64_t(job_.info.frames), samplesPerFrame_);
        if (frame.size() != tagFrameSize_ || !rewriteLameTag(frame.data(), frame.size(), facts)) {
            error = job_.input + ": encoding failed: the Info tag cannot be written";
            return false;
        }
        return output_.writeAt(tagOffset_, frame.data(), frame.size(), error);
    }

    void progress(int64_t frames) override
    {
        // Never the whole length before the file is complete.
        if (job_.progress)
            job_.progress(std::min<int64_t>(job_.info.frames - 1, frames * job_.info.frames / totalFrames_));
    }

private:
    const ParallelJob& job_;
    PendingFile& output_;
    int64_t totalFrames_;
    int samplesPerFrame_;
    std::optional<FrameRepacker> repacker_;
    std::string sinkError_;
    size_t tagFrameSize_ = 0;
    off_t tagOffset_ = 0;
};

} // namespace

int defaultThreads()
{
    return usableCores();
}

ParallelOutcome encodeInSegments(const ParallelJob& job, PendingFile& output)
{
    ParallelOutcome outcome;
    const bool growing = job.pool && job.pool->valid();
    if ((job.threads < 2 && !growing) || !job.makeLame || !job.openAt || !job.settings ||
        !seeksExactly(job.info))
        return outcome;
    const lame_global_flags* const settings = job.settings;
    if (lame_get_in_samplerate(settings) != lame_get_out_samplerate(settings) ||
        lame_get_VBR(settings) != vbr_off || lame_get_error_protection(settings) ||
        lame_get_disable_reservoir(settings) || lame_get_free_format(settings))
        return outcome;
    const int rate = lame_get_out_samplerate(settings);
    const int frameSamples = samplesPerFrame(rate >= 32000);
    const int frameBytes = frameSamples / 8 * lame_get_brate(settings) * 1000 / rate + 1;
    // The cores the pool holds as the encode starts were given for it: it is cut for those too. Cut
    // for one thread, it is cut as for every core, so that cores given later find a segment.
    struct Loan {
        CorePool* pool;
        int cores;
        ~Loan()
        {
            for (; cores > 0; --cores)
                pool->give();
        }
    } loan{job.pool, growing ? job.pool->takeAll() : 0};
    // The pool never runs more threads than the cores this process may use: the rest go back at once.
    const int ceiling = std::max(usableCores(), job.threads);
    for (; loan.cores > 0 && job.threads + loan.cores > ceiling; --loan.cores)
        job.pool->give();
    const int threads = job.threads + loan.cores;
    SegmentPlan plan =
        planSegments(uint64_t(job.info.frames), frameSamples, paddingPeriod(rate, lame_get_brate(settings)),
                     growing && threads < 2 ? usableCores() : threads, frameBytes);
    if (const SegmentTestSettings* test = segmentTestSettings) {
        if (test->giveUp >= 0)
            plan.giveUp = test->giveUp;
        plan.joinOverride = test->join;
        // Starts of the test's own, each on the padding period as the plan's are.
        const int period = paddingPeriod(rate, lame_get_brate(settings));
        if (!test->starts.empty() && test->starts.front() == 0 &&
            std::is_sorted(test->starts.begin(), test->starts.end()) &&
            std::all_of(test->starts.begin(), test->starts.end(),
                        [&](int64_t s) { return s % period == 0 && s < plan.totalFrames; })) {
            plan.starts = test->starts;
            plan.splitPeriod = 0; // the test's cut, and only that
        }
    }
    if (plan.starts.size() < 2)
        return outcome;
    // A file that does not read to its end gets the serial encode's account of where it ends.
    {
        const std::unique_ptr<SampleSource> end = job.openAt(job.info.frames - 1);
        int last[2];
        if (!end || end->read(last, 1) != 1)
            return outcome;
    }

    SegmentInput input;
    input.name = job.input;
    input.channels = job.info.channels;
    input.frames = job.info.frames;
    input.samplesPerFrame = frameSamples;
    input.openAt = job.openAt;
    input.makeLame = job.makeLame;
    input.bitRate = lame_get_brate(settings);
    input.sampleRate = rate;
    input.tagFrame = lame_get_bWriteVbrTag(settings) != 0;
    // The segments' streams come and go by the megabyte on many threads: mapped and unmapped whole, they
    // leave no freed room behind in the threads' heaps, which would otherwise grow with the input.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    StreamWriter writer(job, output, plan.totalFrames, frameSamples);
    SegmentRun run(input, plan, writer);
    const auto began = std::chrono::steady_clock::now();
    bool started = false;
    const bool done = run.run(threads, started, job.pool, std::exchange(loan.cores, 0), ceiling);
    if (!started)
        return outcome; // nothing written: the serial encode it is
    if (segmentTestSettings && segmentTestSettings->log) {
        // Where the segments began and joined.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        fputs((run.log() + "encoded in " + std::to_string(ms.count()) + " ms\n").c_str(), stderr);
    }
    if (!done) {
        outcome.result = ParallelOutcome::Failed;
        outcome.error = run.error();
        return outcome;
    }
    if (job.progress)
        job.progress(job.info.frames);
    outcome.result = ParallelOutcome::Done;
    return outcome;
}

} // namespace gogo
