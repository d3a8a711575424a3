// Which segment of a parallel encode is where, and the decisions that follow from that alone: which
// segment a free thread takes, how far ahead of the written frames the threads may reach (the memory
// window, enforced here and nowhere else), whose frame is whose, where the written stream goes on after
// a join. No threads, no encoders: SegmentRun asks it under its lock, tests ask it directly.
#pragma once

#include "SegmentState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace gogo {

class SegmentBoard {
public:
    // starts: the plan's; totalFrames: the frames of the whole stream. With a splitPeriod, each
    // segment is cut further on its multiples into pieces of it that no thread takes while a segment
    // is untaken: there a free thread may start a late encoder in what is left of a running one
    // (warmUp: the late encoder's, which a split must pay for). The pieces are segments of their own
    // on the board; the window counts the plan's segments.
    SegmentBoard(std::vector<int64_t> starts, int64_t totalFrames, int64_t splitPeriod = 0,
                 int64_t warmUp = 0);

    size_t size() const { return segments_.size(); }
    SegmentState state(size_t k) const { return segments_[k].state; }
    int64_t start(size_t k) const { return segments_[k].start; }
    // The end of k's own frames: the next segment's start, or the stream's end.
    int64_t ownEnd(size_t k) const { return k + 1 < size() ? start(k + 1) : totalFrames_; }
    // The end of the plan's segment that k lies in.
    int64_t segmentEnd(size_t k) const
    {
        const size_t next = segments_[k].segment + 1;
        return next < planned_.size() ? start(planned_[next]) : totalFrames_;
    }
    // For a joined segment: the frame from which its successor writes.
    int64_t handOver(size_t k) const { return segments_[k].handOver; }
    size_t successor(size_t k) const { return segments_[k].successor; }

    // The threads encoding now; the window grows with them.
    void setThreads(int threads)
    {
        threads_ = threads;
        peakThreads_ = std::max(peakThreads_, threads);
    }
    int threads() const { return threads_; }
    // How many segments, from the one holding the next frame to write, threads may hold: what is
    // encoded but not written is bounded by the threads, whatever the input's length.
    static size_t windowFor(int threads);
    // Whether segment j is within the window, with `extra` threads more than are encoding.
    bool inWindow(size_t j, int extra = 0) const;

    // The segment a free thread takes now (with `extra` threads more), if any is within the window.
    // The first segment is taken first, so that one thread alone encodes in order and writes as it
    // goes; then the middle of the longest run of untaken segments: the encoder before the run goes on
    // through its first half, so each join is one between two long spans. When none of the plan's
    // segments is left, the piece that halves what is left of the running encoder with the most still
    // to encode, where that pays for the late encoder's warm-up and its join.
    std::optional<size_t> toTake(int extra = 0) const;
    // Whether a thread may still find something to take, now or once the window moves.
    bool anyUntaken() const;
    // Whether k is one of the plan's segments, not a piece cut for a split.
    bool isPlanned(size_t k) const { return segments_[k].planned; }

    void take(size_t k);
    // k's encoder has been fed the frames before `fed` (it starts at its own start).
    void reached(size_t k, int64_t fed) { segments_[k].reached = fed; }
    // No thread took j: encoder k, before it, runs on through it, if that keeps within the window (the
    // chain's encoder always may: its frames are written as it goes). False: k waits for the window.
    bool absorb(size_t k, size_t j);
    // An earlier encoder goes on in k's place (absorbing it, if no thread took it).
    void cancel(size_t k);
    // k is not needed: it stops, if it runs (or is absorbed, if no thread took it).
    void passOver(size_t k);
    // k's frames from `at` on are successor's, which is later than k and started before `at`.
    void join(size_t k, size_t successor, int64_t at);
    // k encoded to the input's end: nothing after it is needed, whatever became of it.
    void end(size_t k);

    // Whose frame this is among the encoders after k, if the stream goes on past k's: a joined one's
    // only before its hand-over. size() when none.
    size_t targetFor(size_t k, int64_t frame) const;

    // The segment whose frames are being written, and the next frame to write.
    size_t chain() const { return chain_; }
    int64_t written() const { return written_; }
    // The next frame was written (each once, in order); true when the window moved with it.
    bool wrote(int64_t frame);
    // The chain's segment has joined: the written stream goes on in its successor. The segments in
    // between were passed over; returns them, to be let go.
    std::vector<size_t> followJoin();

private:
    struct Segment {
        int64_t start = 0;
        SegmentState state = SegmentState::Untaken;
        int64_t handOver = -1;
        size_t successor = 0;
        bool planned = true;
        size_t segment = 0;  // the plan's segment it lies in
        int64_t reached = 0; // Running: where its encoder is
    };
    void move(size_t k, SegmentState to);
    std::optional<size_t> toSplit(int extra, bool anywhere) const;
    // Whether the running encoder before j is within two warm-ups of it.
    bool reachedSoon(size_t j) const;
    // The segment holding the next frame to write: where the window begins.
    size_t base() const { return base_; }
    void check() const;

    std::vector<Segment> segments_;
    int64_t totalFrames_;
    int64_t warmUp_;
    std::vector<size_t> planned_; // the plan's segments, by their number in the plan
    int threads_ = 1;
    int peakThreads_ = 1;
    size_t chain_ = 0;
    size_t base_ = 0;
    int64_t written_ = 0;
};

} // namespace gogo
