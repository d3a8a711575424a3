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
    // starts: the plan's; totalFrames: the frames of the whole stream.
    SegmentBoard(std::vector<int64_t> starts, int64_t totalFrames);

    size_t size() const { return segments_.size(); }
    SegmentState state(size_t k) const { return segments_[k].state; }
    int64_t start(size_t k) const { return segments_[k].start; }
    // The end of k's own frames: the next segment's start, or the stream's end.
    int64_t ownEnd(size_t k) const { return k + 1 < size() ? start(k + 1) : totalFrames_; }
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
    // through its first half, so each join is one between two long spans.
    std::optional<size_t> toTake(int extra = 0) const;
    // Whether any segment is left untaken.
    bool anyUntaken() const;

    void take(size_t k);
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
    };
    void move(size_t k, SegmentState to);
    // The segment holding the next frame to write: where the window begins.
    size_t base() const { return base_; }
    void check() const;

    std::vector<Segment> segments_;
    int64_t totalFrames_;
    int threads_ = 1;
    int peakThreads_ = 1;
    size_t chain_ = 0;
    size_t base_ = 0;
    int64_t written_ = 0;
};

} // namespace gogo
