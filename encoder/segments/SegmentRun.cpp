#include "SegmentRun.h"

#include "JoinProof.h"

#include <algorithm>
#include <thread>

namespace gogo {

namespace {

struct LameCloser {
    void operator()(lame_global_flags* flags) const noexcept { lame_close(flags); }
};
using Lame = std::unique_ptr<lame_global_flags, LameCloser>;

// Frames encoded per step: one, so that two encoders are compared after every frame of input, each
// after the same samples as the other.
constexpr int64_t stepFrames = 1;

} // namespace

struct SegmentRun::Segment {
    enum class State { Untaken, Running, Joined, Ended, Cancelled };

    explicit Segment(int64_t first) : start(first) {}

    int64_t start; // first audio frame, in the whole stream's count
    State state = State::Untaken;
    bool absorbed = false; // cancelled before a thread took it: the encoder before went on through it
    std::unique_ptr<SegmentStream> stream;
    // Joined: the frames from handOver on are successor's.
    int64_t handOver = -1;
    size_t successor = 0;
    // Frames before this one are this segment's in the stream, if the stream reaches this segment.
    int64_t settled = 0;
    std::vector<uint8_t> tag; // Ended: its encoder's Info tag

    // The search for a join, kept by the segment's own thread.
    int64_t fed = 0;       // frames of input given to its encoder, in the whole stream's count
    int64_t nextFrame = 0; // the first frame its encoder has not encoded yet
    EncoderState current;  // its state after `fed`, where an earlier or later encoder may compare it
    StateLog states;       // its states from its warm-up on, for the encoder before it to compare
    int64_t proven = -1;   // the frame the one it will join takes over from, once its own are all there
    size_t lastTarget = SIZE_MAX;

    size_t encodedFrames = 0;
    std::chrono::steady_clock::time_point finished;
};

SegmentRun::SegmentRun(const SegmentInput& input, const SegmentPlan& plan, FrameSink& sink)
    : input_(input), plan_(plan), sink_(sink)
{
    segments_.reserve(plan.starts.size());
    for (const int64_t start : plan.starts)
        segments_.emplace_back(start);
}

SegmentRun::~SegmentRun() = default;

bool SegmentRun::run(int threads, bool& started, CorePool* pool, int borrowed)
{
    began_ = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    const size_t count = size_t(std::max(threads, 1));
    const size_t own = count - std::min(count, size_t(std::max(borrowed, 0)));
    for (size_t i = 0; i < count; ++i) {
        const bool onLoan = i >= own && pool;
        bool begun = false;
        try {
            // A thread beyond the segments would find none.
            if (i < segments_.size()) {
                workers.emplace_back([this, pool, onLoan] {
                    work();
                    if (onLoan)
                        pool->give();
                });
                begun = true;
            }
        } catch (...) {
            // the threads that did start take its segments
        }
        if (!begun && onLoan)
            pool->give();
    }
    started = !workers.empty();
    if (started && pool && pool->valid()) {
        try {
            workers.emplace_back([this, pool] { recruit(*pool); });
        } catch (...) {
            // the threads there are take every segment
        }
    }
    for (std::thread& worker : workers)
        worker.join();
    if (started && !done_ && !failed_)
        error_ = input_.name + ": encoding failed: the segments do not join into one stream";
    return done_ && !failed_;
}

void SegmentRun::work()
{
    for (;;) {
        size_t k = 0;
        {
            std::unique_lock lock(mutex_);
            if (!waitForSegment(lock))
                return;
            k = segmentToTake();
            segments_[k].state = Segment::State::Running;
            segments_[k].fed = segments_[k].start;
            segments_[k].nextFrame = segments_[k].start;
            segments_[k].settled = segments_[k].start;
            segments_[k].stream = std::make_unique<SegmentStream>(get_lame_short_version(), input_.tagFrame);
        }
        try {
            encodeSegment(k);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            fail(input_.name + ": encoding failed: out of memory");
        }
    }
}

size_t SegmentRun::segmentToTake() const
{
    // The middle of the longest run of segments no thread has taken, within the window: the encoder
    // before the run goes on through the first half, so each join is one between two long spans.
    const size_t end = std::min(segments_.size(), chain_ + plan_.window);
    size_t bestStart = next_, bestLength = 0;
    for (size_t k = next_; k < end;) {
        if (segments_[k].state != Segment::State::Untaken) {
            ++k;
            continue;
        }
        size_t length = 0;
        while (k + length < end && segments_[k + length].state == Segment::State::Untaken)
            ++length;
        if (length > bestLength) {
            bestStart = k;
            bestLength = length;
        }
        k += length;
    }
    return bestStart + bestLength / 2;
}

bool SegmentRun::waitForSegment(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        while (next_ < segments_.size() && segments_[next_].state != Segment::State::Untaken)
            ++next_;
        if (failed_ || done_ || next_ >= segments_.size())
            return false;
        // What is taken but not written stays within the window.
        if (next_ < chain_ + plan_.window)
            return true;
        changed_.wait(lock);
    }
}

void SegmentRun::recruit(CorePool& pool)
{
    // How long a wait for a core lasts before the segments are looked at again: a segment may have
    // been taken meanwhile, or the encode may be over.
    constexpr int waitMs = 10;
    std::vector<std::thread> recruits;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!waitForSegment(lock))
                break;
        }
        if (!pool.take(waitMs))
            continue;
        try {
            recruits.emplace_back([this, &pool] {
                work();
                pool.give();
            });
        } catch (...) {
            pool.give();
            break;
        }
    }
    for (std::thread& recruit : recruits)
        recruit.join();
}

bool SegmentRun::stopped(size_t k) const
{
    return failed_ || done_ || segments_[k].state == Segment::State::Cancelled;
}

void SegmentRun::fail(const std::string& message)
{
    if (!failed_)
        error_ = message;
    failed_ = true;
    changed_.notify_all();
}

void SegmentRun::cancel(size_t k)
{
    Segment& segment = segments_[k];
    if (segment.state == Segment::State::Untaken)
        segment.absorbed = true;
    segment.state = Segment::State::Cancelled;
    segment.stream.reset();
    segment.states.clear();
    segment.finished = std::chrono::steady_clock::now();
    changed_.notify_all();
}

void SegmentRun::encodeSegment(size_t k)
{
    Segment& own = segments_[k];
    const int channels = input_.channels;
    const int64_t samplesPerFrame = input_.samplesPerFrame;
    int64_t at = own.start * samplesPerFrame;
    const std::unique_ptr<SampleSource> source = input_.openAt(at);
    const Lame lame(input_.makeLame());
    {
        const std::lock_guard lock(mutex_);
        if (!source)
            return fail(input_.name + ": cannot read it again from frame " + std::to_string(at));
        if (!lame)
            return fail("cannot start the encoder: out of memory");
        if (stopped(k))
            return;
        // Its own frames and a usual join; a constant bit rate bounds each frame.
        const size_t next =
            k + 1 < segments_.size() ? size_t(segments_[k + 1].start) : size_t(plan_.totalFrames);
        own.stream->reserve(next - size_t(own.start) + 128,
                            size_t(samplesPerFrame / 8 * input_.bitRate * 1000 / input_.sampleRate + 1));
    }
    const int64_t step = stepFrames * samplesPerFrame;
    std::vector<int> samples(size_t(step) * size_t(channels));
    std::vector<unsigned char> mp3(size_t(step) * 5 / 4 + 7200);
    for (;;) {
        const sf_count_t frames = source->read(samples.data(), step);
        if (frames <= 0)
            break;
        const int bytes = channels == 2
                              ? lame_encode_buffer_interleaved_int(lame.get(), samples.data(), int(frames),
                                                                   mp3.data(), int(mp3.size()))
                              : lame_encode_buffer_int(lame.get(), samples.data(), samples.data(),
                                                       int(frames), mp3.data(), int(mp3.size()));
        at += frames;
        // Its state, where some encoder may compare it: after its own warm-up, for the one before it;
        // after the next one's start and warm-up, to compare with that one. Only after whole frames.
        const int64_t fed = at / samplesPerFrame;
        const bool whole = frames == step;
        const bool later =
            k > 0 && fed >= own.start + plan_.warmUp && fed <= own.start + plan_.warmUp + plan_.giveUp;
        const bool earlier = k + 1 < segments_.size() && fed >= segments_[k + 1].start + plan_.warmUp;
        const EncoderState state =
            whole && (later || earlier) ? captureState(lame.get(), own.start) : EncoderState{};
        std::unique_lock lock(mutex_);
        if (stopped(k))
            return;
        own.fed = fed;
        own.nextFrame = own.start + lame_get_frameNum(lame.get());
        own.current = state;
        if (later && state.valid())
            own.states.record(fed, state);
        if (bytes < 0)
            return fail(input_.name + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
        if (!own.stream->append(mp3.data(), size_t(bytes)))
            return fail(input_.name + ": encoding failed: the encoder's stream cannot be read");
        changed_.notify_all();
        const bool joined = compare(k, lock);
        if (stopped(k))
            return;
        if (joined) {
            own.state = Segment::State::Joined;
            own.encodedFrames = own.stream->frameCount();
            own.finished = std::chrono::steady_clock::now();
            writeOut();
            changed_.notify_all();
            return;
        }
        if (k == chain_)
            writeOut();
    }

    if (at != input_.frames) {
        const std::lock_guard lock(mutex_);
        if (!stopped(k))
            fail(input_.name + ": cannot read: it ends after " + std::to_string(at) + " of its " +
                 std::to_string(input_.frames) + " frames");
        return;
    }
    const int bytes = lame_encode_flush(lame.get(), mp3.data(), int(mp3.size()));
    std::vector<uint8_t> tag(4096);
    tag.resize(lame_get_lametag_frame(lame.get(), tag.data(), tag.size()));
    const std::lock_guard lock(mutex_);
    if (stopped(k))
        return;
    if (bytes < 0)
        return fail(input_.name + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
    if (!own.stream->append(mp3.data(), size_t(bytes)) || !own.stream->finish())
        return fail(input_.name + ": encoding failed: the encoder's stream cannot be read");
    // This encoder has written every frame to the end: nothing after it can be needed.
    for (size_t j = k + 1; j < segments_.size(); ++j)
        if (segments_[j].state != Segment::State::Cancelled)
            cancel(j);
    own.state = Segment::State::Ended;
    own.tag = std::move(tag);
    own.encodedFrames = own.stream->frameCount();
    own.finished = std::chrono::steady_clock::now();
    writeOut();
    changed_.notify_all();
}

size_t SegmentRun::targetFor(size_t k, int64_t frame) const
{
    // The encoder whose frame this is, among those after k, if the stream goes on past k's: a joined
    // one's only before its hand-over, where the one it joined takes over with the same frames.
    for (size_t j = k + 1; j < segments_.size(); ++j) {
        const Segment& segment = segments_[j];
        if (segment.state == Segment::State::Cancelled ||
            (segment.state == Segment::State::Joined && frame >= segment.handOver))
            continue;
        return j;
    }
    return segments_.size();
}

bool SegmentRun::compare(size_t k, std::unique_lock<std::mutex>& lock)
{
    Segment& own = segments_[k];
    const int64_t parsed = own.start + int64_t(own.stream->frameCount());
    if (own.proven >= 0) {
        // The later encoder writes every frame from the proven one on as this one would: this one's
        // frames before it are all that is still needed of it.
        own.settled = std::min(parsed, own.proven);
        if (parsed < own.proven)
            return false;
        own.handOver = own.proven;
        return true;
    }
    // No join comes before the first frame this encoder has yet to encode.
    if (plan_.framesAlone == 0)
        own.settled = std::max(own.settled, std::min(parsed, own.nextFrame));
    while (!stopped(k)) {
        const int64_t fed = own.fed;
        const size_t j = targetFor(k, fed);
        if (j == segments_.size() || fed < segments_[j].start + plan_.warmUp) {
            own.settled = std::max(own.settled, std::min(parsed, own.nextFrame));
            return false;
        }
        Segment& next = segments_[j];
        if (next.state == Segment::State::Untaken) {
            cancel(j); // no thread is free for it: this encoder goes on through it
            continue;
        }
        if (j != own.lastTarget) {
            own.lastTarget = j;
            // Started after this encoder came near: this one gets there sooner alone.
            if (next.state == Segment::State::Running && next.fed < fed) {
                cancel(j);
                continue;
            }
        }
        if (fed >= next.start + plan_.warmUp + plan_.giveUp) {
            cancel(j); // these two are slow to agree: this encoder goes on in its place
            continue;
        }
        if (next.fed < fed) {
            if (next.state != Segment::State::Running) {
                cancel(j);
                continue;
            }
            changed_.wait(lock);
            continue;
        }
        const int64_t handOver = plan_.framesAlone > 0 ? framesAgree(k, j) : [&] {
            const EncoderState* theirs = next.states.at(fed);
            return theirs ? provenHandOver(own.current, *theirs) : -1;
        }();
        if (handOver < 0)
            return false;
        own.proven = handOver;
        own.successor = j;
        next.states.clear(); // no one compares with it again
        return compare(k, lock);
    }
    return false;
}

int64_t SegmentRun::framesAgree(size_t k, size_t j)
{
    // For the tests only: the frames both have written, the last framesAlone of them with main data,
    // agree; taken for a proof, which it is not.
    Segment& own = segments_[k];
    const Segment& next = segments_[j];
    const int64_t run = plan_.framesAlone;
    const int64_t end = std::min(own.start + int64_t(own.stream->frameCount()),
                                 next.start + int64_t(next.stream->frameCount()));
    if (end - run < std::max(own.settled, next.start + plan_.warmUp))
        return -1;
    bool data = false;
    for (int64_t f = end - run; f < end; ++f) {
        if (!sameFrame(*own.stream, size_t(f - own.start), *next.stream, size_t(f - next.start))) {
            own.settled = std::max(own.settled, std::min(f, own.nextFrame));
            return -1;
        }
        data = data || own.stream->frame(size_t(f - own.start)).dataBits > 0;
    }
    return data ? end : -1;
}

void SegmentRun::writeOut()
{
    while (!failed_ && !done_) {
        Segment& chain = segments_[chain_];
        if (!chain.stream)
            return;
        const int64_t limit = chain.state == Segment::State::Joined ? chain.handOver
                              : chain.state == Segment::State::Ended
                                  ? chain.start + int64_t(chain.stream->frameCount())
                                  : chain.settled;
        std::string error;
        for (; written_ < limit; ++written_) {
            if (!sink_.take(*chain.stream, size_t(written_ - chain.start), error))
                return fail(error);
        }
        sink_.progress(written_);
        if (chain.state == Segment::State::Joined) {
            // The stream goes on in the one it joined; those in between were left behind.
            const size_t to = chain.successor;
            for (size_t i = chain_; i < to; ++i) {
                if (segments_[i].state == Segment::State::Running ||
                    segments_[i].state == Segment::State::Untaken)
                    cancel(i);
                segments_[i].stream.reset();
                segments_[i].states.clear();
            }
            chain_ = to;
            segments_[to].states.clear(); // the one before it has joined it
            changed_.notify_all();
            continue;
        }
        chain.stream->release(size_t(written_ - chain.start));
        if (chain.state == Segment::State::Ended) {
            if (!sink_.finish(*chain.stream, chain.tag, error))
                return fail(error);
            done_ = true;
            doneAt_ = std::chrono::steady_clock::now();
            changed_.notify_all();
        }
        return;
    }
}

std::string SegmentRun::log() const
{
    const std::lock_guard lock(mutex_);
    std::string text;
    for (size_t k = 0; k < segments_.size(); ++k) {
        const Segment& segment = segments_[k];
        text += "segment " + std::to_string(k) + " from frame " + std::to_string(segment.start);
        switch (segment.state) {
        case Segment::State::Joined:
            text +=
                ", joined " + std::to_string(segment.successor) + " at " + std::to_string(segment.handOver);
            break;
        case Segment::State::Ended:
            text += ", ended";
            break;
        case Segment::State::Cancelled:
            text += segment.absorbed ? ", absorbed" : ", cancelled";
            break;
        default:
            text += ", unfinished";
            break;
        }
        text +=
            " (" + std::to_string(segment.encodedFrames) + " frames by " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(segment.finished - began_).count()) +
            " ms)\n";
    }
    text += "written by " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(doneAt_ - began_).count()) +
            " ms\n";
    return text;
}

} // namespace gogo
