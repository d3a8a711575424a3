#include "SegmentBoard.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace gogo {

SegmentBoard::SegmentBoard(std::vector<int64_t> starts, int64_t totalFrames, int64_t splitPeriod,
                           int64_t warmUp)
    : totalFrames_(totalFrames), warmUp_(warmUp)
{
    for (size_t k = 0; k < starts.size(); ++k) {
        planned_.push_back(segments_.size());
        Segment segment;
        segment.start = starts[k];
        segment.segment = k;
        segment.reached = starts[k];
        segments_.push_back(segment);
        if (splitPeriod <= 0)
            continue;
        const int64_t end = k + 1 < starts.size() ? starts[k + 1] : totalFrames;
        for (int64_t at = (starts[k] / splitPeriod + 1) * splitPeriod; at < end; at += splitPeriod) {
            segment.start = at;
            segment.reached = at;
            segment.planned = false;
            segments_.push_back(segment);
        }
    }
    check();
}

size_t SegmentBoard::windowFor(int threads)
{
    // Each thread's segment, and half as many again for the joins still open between them.
    return size_t(std::max(threads, 1)) * 3 / 2 + 1;
}

bool SegmentBoard::inWindow(size_t j, int extra) const
{
    return segments_[j].segment < segments_[base_].segment + windowFor(threads_ + extra);
}

std::optional<size_t> SegmentBoard::toTake(int extra) const
{
    if (segments_.empty())
        return std::nullopt;
    if (chain_ < size() && state(chain_) == SegmentState::Untaken && inWindow(chain_, extra))
        return chain_;
    // The plan's segments first: the longest run of untaken ones, by their number in the plan; not one
    // the encoder before it is about to reach, which would only cancel it.
    const auto free = [&](size_t n) {
        return state(planned_[n]) == SegmentState::Untaken && !reachedSoon(planned_[n]);
    };
    size_t bestStart = 0, bestLength = 0;
    for (size_t n = segments_[chain_ < size() ? chain_ : 0].segment;
         n < planned_.size() && inWindow(planned_[n], extra);) {
        if (!free(n)) {
            ++n;
            continue;
        }
        size_t length = 0;
        while (n + length < planned_.size() && inWindow(planned_[n + length], extra) && free(n + length))
            ++length;
        if (length > bestLength) {
            bestStart = n;
            bestLength = length;
        }
        n += length;
    }
    if (bestLength > 0)
        return planned_[bestStart + bestLength / 2];
    return toSplit(extra, false);
}

bool SegmentBoard::reachedSoon(size_t j) const
{
    // The encoder before it, past what no thread took: one started on j now would still be in its
    // warm-up when that one comes to compare, and be cancelled.
    for (size_t k = j; k-- > chain_;) {
        if (state(k) == SegmentState::Running)
            return segments_[k].reached >= start(j) - 2 * warmUp_;
        if (state(k) != SegmentState::Untaken && state(k) != SegmentState::Absorbed &&
            state(k) != SegmentState::Cancelled)
            return false;
    }
    return false;
}

std::optional<size_t> SegmentBoard::toSplit(int extra, bool anywhere) const
{
    // The late encoder needs its warm-up before the one running reaches it, and a split must save
    // more than the warm-up and the join it costs.
    const int64_t lead = 2 * warmUp_, tail = 4 * warmUp_;
    std::optional<size_t> best;
    int64_t mostLeft = 0;
    for (size_t k = chain_; k < size() && (anywhere || inWindow(k, extra)); ++k) {
        if (state(k) != SegmentState::Running)
            continue;
        // What is left of it: up to the next encoder, or the next of the plan's segments still untaken.
        size_t e = k + 1;
        while (e < size() && (state(e) == SegmentState::Absorbed || state(e) == SegmentState::Cancelled ||
                              (state(e) == SegmentState::Untaken && !isPlanned(e))))
            ++e;
        const int64_t from = segments_[k].reached, end = e < size() ? start(e) : totalFrames_;
        if (end - from <= mostLeft)
            continue;
        const int64_t middle = from + (end - from) / 2;
        std::optional<size_t> piece;
        for (size_t j = k + 1; j < e; ++j) {
            if (state(j) != SegmentState::Untaken || (!anywhere && !inWindow(j, extra)) ||
                start(j) - from < lead || end - start(j) < tail)
                continue;
            if (!piece || std::abs(start(j) - middle) < std::abs(start(*piece) - middle))
                piece = j;
        }
        if (piece) {
            best = piece;
            mostLeft = end - from;
        }
    }
    return best;
}

bool SegmentBoard::anyUntaken() const
{
    const size_t from = chain_ < size() ? segments_[chain_].segment : planned_.size();
    return std::any_of(planned_.begin() + std::ptrdiff_t(from), planned_.end(),
                       [this](size_t k) { return k >= chain_ && state(k) == SegmentState::Untaken; }) ||
           toSplit(0, true).has_value();
}

void SegmentBoard::move(size_t k, SegmentState to)
{
    assert(mayMove(segments_[k].state, to));
    segments_[k].state = to;
}

void SegmentBoard::take(size_t k)
{
    assert(inWindow(k));
    move(k, SegmentState::Running);
    segments_[k].reached = start(k);
    check();
}

bool SegmentBoard::absorb(size_t k, size_t j)
{
    assert(k < j);
    if (k != chain_ && !inWindow(j))
        return false;
    move(j, SegmentState::Absorbed);
    return true;
}

void SegmentBoard::cancel(size_t k)
{
    if (state(k) == SegmentState::Untaken)
        move(k, SegmentState::Absorbed);
    else if (state(k) != SegmentState::Absorbed && state(k) != SegmentState::Cancelled)
        move(k, SegmentState::Cancelled);
}

void SegmentBoard::passOver(size_t k)
{
    if (state(k) == SegmentState::Untaken || state(k) == SegmentState::Running)
        cancel(k);
}

void SegmentBoard::join(size_t k, size_t successor, int64_t at)
{
    assert(successor > k && successor < size() && at > start(successor) && at >= written_);
    move(k, SegmentState::Joined);
    segments_[k].successor = successor;
    segments_[k].handOver = at;
    check();
}

void SegmentBoard::end(size_t k)
{
    move(k, SegmentState::Ended);
    // Whatever the later ones did, the stream is k's to the end.
    for (size_t j = k + 1; j < size(); ++j)
        cancel(j);
    check();
}

size_t SegmentBoard::targetFor(size_t k, int64_t frame) const
{
    for (size_t j = k + 1; j < size(); ++j) {
        const Segment& segment = segments_[j];
        if (segment.state == SegmentState::Cancelled || segment.state == SegmentState::Absorbed ||
            (segment.state == SegmentState::Joined && frame >= segment.handOver))
            continue;
        return j;
    }
    return size();
}

bool SegmentBoard::wrote(int64_t frame)
{
    assert(frame == written_ && frame < totalFrames_);
    written_ = frame + 1;
    const size_t was = base_;
    while (base_ + 1 < size() && start(base_ + 1) <= written_)
        ++base_;
    return base_ != was;
}

std::vector<size_t> SegmentBoard::followJoin()
{
    assert(state(chain_) == SegmentState::Joined && written_ == handOver(chain_));
    const size_t to = successor(chain_);
    std::vector<size_t> passed;
    for (size_t i = chain_; i < to; ++i) {
        passOver(i);
        passed.push_back(i);
    }
    chain_ = to;
    check();
    return passed;
}

void SegmentBoard::check() const
{
#ifndef NDEBUG
    // Chain order: what lies before the chain is done with, and the chain reaches the written frames.
    assert(chain_ <= base_ && base_ < std::max<size_t>(size(), 1));
    for (size_t k = 0; k < chain_; ++k)
        assert(isSettled(state(k)));
    if (chain_ < size())
        assert(start(chain_) <= written_);
    // Joins go forward, into a segment begun before the hand-over; starts rise.
    for (size_t k = 0; k < size(); ++k) {
        if (k > 0)
            assert(start(k) > start(k - 1));
        if (state(k) == SegmentState::Joined)
            assert(successor(k) > k && handOver(k) > start(successor(k)));
    }
    // The window: no thread holds a segment beyond the widest it has been (it moves on with the
    // written frames, and narrows as threads end).
    for (size_t k = chain_; k < size(); ++k)
        if (state(k) == SegmentState::Running)
            assert(segments_[k].segment < segments_[base_].segment + windowFor(peakThreads_));
#endif
}

} // namespace gogo
