#include "SegmentRun.h"

#include "JoinProof.h"

#include <algorithm>
#include <cassert>
#include <pthread.h>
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
// Frames an encoder encodes between telling the others, where no join is near.
constexpr int64_t shareFrames = 16;

// Named, so that /proc/PID/task tells the encoding threads from the one that takes cores from the pool.
void nameThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

} // namespace

// What a segment's own thread keeps; where the segment stands is on the board.
struct SegmentRun::Segment {
    explicit Segment(const SegmentPlan& plan) : rule(plan) {}

    std::unique_ptr<SegmentStream> stream;
    // Frames before this one are this segment's in the stream, if the stream reaches this segment.
    int64_t settled = 0;
    int64_t samplesRead = 0;  // input samples given to its encoder
    std::vector<uint8_t> tag; // Ended: its encoder's Info tag

    // The search for a join, kept by the segment's own thread.
    JoinRule rule;
    int64_t fed = 0;         // frames of input given to its encoder, in the whole stream's count
    int64_t nextFrame = 0;   // the first frame its encoder has not encoded yet
    EncoderState current;    // its state after `fed`, where an earlier or later encoder may compare it
    StateLog states;         // its states from its warm-up on, for the encoder before it to compare
    int64_t proven = -1;     // the frame the one it will join takes over from, once its own are all there
    bool joinedInto = false; // the encoder before has proven its hand-over to this one
    size_t successor = 0;    // the one it will join
    size_t lastTarget = SIZE_MAX;

    size_t encodedFrames = 0;
    std::chrono::steady_clock::time_point taken, finished;
};

SegmentRun::SegmentRun(const SegmentInput& input, const SegmentPlan& plan, FrameSink& sink)
    : input_(input), plan_(plan), sink_(sink),
      board_(plan.starts, plan.totalFrames, plan.splitPeriod, plan.warmUp)
{
    segments_.reserve(board_.size());
    for (size_t k = 0; k < board_.size(); ++k)
        segments_.emplace_back(plan);
}

SegmentRun::~SegmentRun() = default;

bool SegmentRun::run(int threads, bool& started, CorePool* pool, int borrowed, int ceiling)
{
    began_ = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    const size_t asked = size_t(std::max(threads, 1));
    const size_t own = asked - std::min(asked, size_t(std::max(borrowed, 0)));
    for (size_t i = 0; i < asked; ++i) {
        const bool onLoan = i >= own && pool;
        bool begun = false;
        // A thread beyond the segments would find none.
        if (i < segments_.size()) {
            threadBegins();
            try {
                workers.emplace_back([this, pool, onLoan] {
                    nameThread(encodingThreadName);
                    work();
                    if (onLoan)
                        pool->give();
                });
                begun = true;
            } catch (...) {
                threadEnds(); // the threads that did start take its segments
            }
        }
        if (!begun && onLoan)
            pool->give();
    }
    started = !workers.empty();
    if (started && pool && pool->valid()) {
        try {
            workers.emplace_back([this, pool, ceiling] {
                nameThread(recruitingThreadName);
                recruit(*pool, std::max(ceiling, 1));
            });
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

void SegmentRun::threadBegins()
{
    const std::lock_guard lock(mutex_);
    peakThreads_ = std::max(peakThreads_, ++threads_);
    board_.setThreads(threads_);
}

void SegmentRun::threadEnds()
{
    const std::lock_guard lock(mutex_);
    board_.setThreads(--threads_);
    changed_.notify_all();
}

int SegmentRun::peakThreads() const
{
    const std::lock_guard lock(mutex_);
    return peakThreads_;
}

void SegmentRun::work()
{
    for (;;) {
        size_t k = 0;
        {
            std::unique_lock lock(mutex_);
            const std::optional<size_t> free = waitForSegment(lock, 0);
            if (!free)
                break;
            k = *free;
            begin(k);
        }
        try {
            encodeSegment(k);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            fail(input_.name + ": encoding failed: out of memory");
        }
    }
    threadEnds();
}

void SegmentRun::begin(size_t k)
{
    board_.take(k);
    Segment& segment = segments_[k];
    segment.taken = std::chrono::steady_clock::now();
    segment.fed = board_.start(k);
    segment.nextFrame = board_.start(k);
    segment.settled = board_.start(k);
    segment.stream = std::make_unique<SegmentStream>(get_lame_short_version(), input_.tagFrame);
}

std::optional<size_t> SegmentRun::waitForSegment(std::unique_lock<std::mutex>& lock, int extra)
{
    for (;;) {
        if (failed_ || done_ || !board_.anyUntaken())
            return std::nullopt;
        if (const std::optional<size_t> k = board_.toTake(extra))
            return k;
        changed_.wait(lock);
    }
}

void SegmentRun::recruit(CorePool& pool, int ceiling)
{
    // How long a wait for a core lasts before the segments are looked at again: a segment may have
    // been taken meanwhile, or the encode may be over.
    constexpr int waitMs = 10;
    std::vector<std::thread> recruits;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Never more threads than the cores this process may use, whatever the pool holds.
            changed_.wait(lock, [&] { return threads_ < ceiling || failed_ || done_; });
            if (!waitForSegment(lock, 1))
                break;
        }
        if (!pool.take(waitMs))
            continue;
        threadBegins();
        try {
            recruits.emplace_back([this, &pool] {
                nameThread(encodingThreadName);
                work();
                pool.give();
            });
        } catch (...) {
            threadEnds();
            pool.give();
            break;
        }
    }
    for (std::thread& recruit : recruits)
        recruit.join();
}

bool SegmentRun::stopped(size_t k) const
{
    return failed_ || done_ || board_.state(k) == SegmentState::Cancelled;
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
    board_.cancel(k);
    segments_[k].stream.reset();
    segments_[k].states.clear();
    segments_[k].finished = std::chrono::steady_clock::now();
    changed_.notify_all();
}

void SegmentRun::encodeSegment(size_t k)
{
    Segment& own = segments_[k];
    const int channels = input_.channels;
    const int64_t samplesPerFrame = input_.samplesPerFrame;
    int64_t at = board_.start(k) * samplesPerFrame;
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
        own.stream->reserve(size_t(board_.segmentEnd(k) - board_.start(k)) + 128,
                            size_t(samplesPerFrame / 8 * input_.bitRate * 1000 / input_.sampleRate + 1));
    }
    const int64_t step = stepFrames * samplesPerFrame;
    std::vector<int> samples(size_t(step) * size_t(channels));
    std::vector<unsigned char> mp3(size_t(step) * 5 / 4 + 7200);
    // What it has encoded since it last told the others.
    std::vector<unsigned char> unshared;
    int64_t unsharedFrames = 0;
    // Whether the encoder before may still compare this one's states, and whether this one has a later
    // one to compare with: a state is digested only where it may be compared.
    bool comparedBehind = true, comparingAhead = true;
    int64_t aheadStart = k + 1 < board_.size() ? board_.start(k + 1) : 0;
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
        // Its state, where some encoder may compare it (JoinRule says where): after its own warm-up,
        // for the one before it; after the next one's start and warm-up, to compare with that one. Only
        // after whole frames.
        const int64_t fed = at / samplesPerFrame;
        const bool whole = frames == step;
        const int64_t start = board_.start(k);
        const bool later = k > 0 && comparedBehind && own.rule.before(fed, start) == JoinRule::Step::Compare;
        const JoinRule::Step aheadStep =
            k + 1 < board_.size() ? own.rule.before(fed, aheadStart) : JoinRule::Step::Skip;
        const bool earlier = comparingAhead && aheadStep == JoinRule::Step::Compare;
        const EncoderState state =
            whole && (later || earlier) ? captureState(lame.get(), start) : EncoderState{};
        if (bytes > 0)
            unshared.insert(unshared.end(), mp3.begin(), mp3.begin() + bytes);
        // The others are told only every few frames (the lock is the encode's one point of contention),
        // but at once where a decision about a join is due: a state to compare, a later encoder to
        // compare with, absorb or give up on, a proven hand-over to reach.
        if (bytes >= 0 && whole && !later && aheadStep == JoinRule::Step::Skip && own.proven < 0 &&
            ++unsharedFrames < shareFrames)
            continue;
        unsharedFrames = 0;
        std::unique_lock lock(mutex_);
        own.samplesRead = at;
        if (stopped(k))
            return;
        own.fed = fed;
        board_.reached(k, fed);
        own.nextFrame = start + lame_get_frameNum(lame.get());
        own.current = state;
        if (later && state.valid())
            own.states.record(fed, state);
        if (bytes < 0)
            return fail(input_.name + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
        if (!own.stream->append(unshared.data(), unshared.size()))
            return fail(input_.name + ": encoding failed: the encoder's stream cannot be read");
        unshared.clear();
        changed_.notify_all();
        const bool joined = compare(k, lock);
        if (stopped(k))
            return;
        if (joined) {
            board_.join(k, own.successor, own.proven);
            own.encodedFrames = own.stream->frameCount();
            own.finished = std::chrono::steady_clock::now();
            writeOut(lock, k);
            changed_.notify_all();
            return;
        }
        if (k == board_.chain())
            writeOut(lock, k);
        const size_t ahead = board_.targetFor(k, fed + 1);
        comparingAhead = ahead < board_.size() && board_.state(ahead) != SegmentState::Untaken;
        if (ahead < board_.size())
            aheadStart = board_.start(ahead);
        comparedBehind = !own.joinedInto;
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
    std::unique_lock lock(mutex_);
    own.samplesRead = at;
    if (stopped(k))
        return;
    if (bytes < 0)
        return fail(input_.name + ": encoding failed (LAME error " + std::to_string(bytes) + ")");
    if (!own.stream->append(unshared.data(), unshared.size()) ||
        !own.stream->append(mp3.data(), size_t(bytes)) || !own.stream->finish())
        return fail(input_.name + ": encoding failed: the encoder's stream cannot be read");
    // This encoder has written every frame to the end: nothing after it can be needed.
    board_.end(k);
    for (size_t j = k + 1; j < segments_.size(); ++j)
        segments_[j].stream.reset();
    own.tag = std::move(tag);
    own.encodedFrames = own.stream->frameCount();
    own.finished = std::chrono::steady_clock::now();
    writeOut(lock, k);
    changed_.notify_all();
}

bool SegmentRun::compare(size_t k, std::unique_lock<std::mutex>& lock)
{
    Segment& own = segments_[k];
    const int64_t parsed = board_.start(k) + int64_t(own.stream->frameCount());
    if (own.proven >= 0) {
        // The later encoder writes every frame from the proven one on as this one would: this one's
        // frames before it are all that is still needed of it.
        own.settled = std::min(parsed, own.proven);
        return parsed >= own.proven;
    }
    // No join comes before the first frame this encoder has yet to encode.
    if (!plan_.joinOverride)
        own.settled = std::max(own.settled, std::min(parsed, own.nextFrame));
    while (!stopped(k)) {
        const int64_t fed = own.fed;
        const size_t j = board_.targetFor(k, fed);
        const JoinRule::Step step =
            j == board_.size() ? JoinRule::Step::Skip : own.rule.before(fed, board_.start(j));
        if (step == JoinRule::Step::Skip) {
            own.settled = std::max(own.settled, std::min(parsed, own.nextFrame));
            return false;
        }
        if (board_.state(j) == SegmentState::Untaken) {
            // No thread is free for it: this encoder goes on through it, once the window allows.
            if (board_.absorb(k, j)) {
                segments_[j].finished = std::chrono::steady_clock::now();
                changed_.notify_all();
            } else {
                changed_.wait(lock);
            }
            continue;
        }
        Segment& next = segments_[j];
        if (j != own.lastTarget) {
            own.lastTarget = j;
            // Started after this encoder came near: this one gets there sooner alone.
            if (board_.state(j) == SegmentState::Running && next.fed < fed) {
                cancel(j);
                continue;
            }
        }
        if (step == JoinRule::Step::GiveUp) {
            cancel(j); // these two are slow to agree: this encoder goes on in its place
            continue;
        }
        if (next.fed < fed) {
            if (board_.state(j) != SegmentState::Running) {
                cancel(j);
                continue;
            }
            changed_.wait(lock);
            continue;
        }
        // The decision: may this encoder hand over to j, and from which frame?
        const int64_t handOver =
            plan_.joinOverride
                ? plan_.joinOverride->handOver(*own.stream, board_.start(k), *next.stream, board_.start(j),
                                               plan_.warmUp, own.nextFrame, own.settled)
                : JoinRule::handOver(own.current, next.states.at(fed));
        if (handOver < 0)
            return false;
        own.proven = handOver;
        own.successor = j;
        next.states.clear(); // no one compares with it again
        next.joinedInto = true;
        return compare(k, lock);
    }
    return false;
}

void SegmentRun::writeOut(std::unique_lock<std::mutex>& lock, size_t self)
{
    // One thread writes at a time, and outside the lock, so that the others go on encoding meanwhile.
    // A stream is read unlocked by its own thread, or by any once its encoder is done with it (joined or
    // ended): nothing changes it then. A running encoder's frames are left to its own thread, which
    // writes them as it goes. The one writing looks again under the lock before it stops, so nothing
    // that became writable meanwhile is left behind.
    if (writing_)
        return;
    writing_ = true;
    std::string error;
    while (!failed_ && !done_) {
        const size_t c = board_.chain();
        Segment& chain = segments_[c];
        const SegmentState state = board_.state(c);
        if (!chain.stream || (state == SegmentState::Running && c != self))
            break;
        const int64_t start = board_.start(c);
        const int64_t limit = state == SegmentState::Joined  ? board_.handOver(c)
                              : state == SegmentState::Ended ? start + int64_t(chain.stream->frameCount())
                                                             : chain.settled;
        if (const int64_t from = board_.written(); from < limit) {
            lock.unlock();
            bool taken = true;
            for (int64_t frame = from; frame < limit && taken; ++frame)
                taken = sink_.take(*chain.stream, size_t(frame - start), error);
            lock.lock();
            if (!taken) {
                fail(error);
                break;
            }
            bool moved = false;
            for (int64_t frame = from; frame < limit; ++frame)
                moved = board_.wrote(frame) || moved;
            sink_.progress(board_.written());
            if (moved)
                changed_.notify_all();
            continue;
        }
        if (state == SegmentState::Joined) {
            // The stream goes on in the one it joined; those in between were passed over.
            for (const size_t passed : board_.followJoin()) {
                segments_[passed].stream.reset();
                segments_[passed].states.clear();
            }
            segments_[board_.chain()].states.clear(); // the one before it has joined it
            changed_.notify_all();
            continue;
        }
        chain.stream->release(size_t(board_.written() - start));
        if (state == SegmentState::Ended) {
            // Never a file that stops short: every frame of the input's must be in it.
            if (chain.samplesRead != input_.frames || board_.written() != plan_.totalFrames) {
                fail(input_.name + ": encoding failed: frames " + std::to_string(board_.written()) + " to " +
                     std::to_string(plan_.totalFrames) + " are missing");
                break;
            }
            lock.unlock();
            const bool finished = sink_.finish(*chain.stream, chain.tag, error);
            lock.lock();
            if (!finished) {
                fail(error);
                break;
            }
            done_ = true;
            doneAt_ = std::chrono::steady_clock::now();
            changed_.notify_all();
        }
        break;
    }
    writing_ = false;
}

std::string SegmentRun::log() const
{
    const std::lock_guard lock(mutex_);
    std::string text;
    for (size_t k = 0; k < segments_.size(); ++k) {
        const Segment& segment = segments_[k];
        const SegmentState state = board_.state(k);
        // A piece cut for a split that no thread took says nothing.
        if (!board_.isPlanned(k) && state == SegmentState::Absorbed)
            continue;
        text += (board_.isPlanned(k) ? "segment " : "split ") + std::to_string(k) + " from frame " +
                std::to_string(board_.start(k)) + ", " + describe(state);
        if (state == SegmentState::Joined)
            text += " " + std::to_string(board_.successor(k)) + " at " + std::to_string(board_.handOver(k));
        const auto ms = [this](std::chrono::steady_clock::time_point at) {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - began_).count());
        };
        text += " (" + std::to_string(segment.encodedFrames) + " frames";
        if (state != SegmentState::Absorbed)
            text += " from " + ms(segment.taken);
        text += " by " + ms(segment.finished) + " ms)\n";
    }
    text += "written by " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(doneAt_ - began_).count()) +
            " ms\n";
    return text;
}

} // namespace gogo
