#include "SegmentBoard.h"

#include <algorithm>
#include <cassert>

namespace gogo {

SegmentBoard::SegmentBoard(std::vector<int64_t> starts, int64_t totalFrames) : totalFrames_(totalFrames)
{
    segments_.resize(starts.size());
    for (size_t k = 0; k < starts.size(); ++k)
        segments_[k].start = starts[k];
    check();
}

size_t SegmentBoard::windowFor(int threads)
{
    // Each thread's segment, and half as many again for the joins still open between them.
    return size_t(std::max(threads, 1)) * 3 / 2 + 1;
}

bool SegmentBoard::inWindow(size_t j, int extra) const
{
    return j < base_ + windowFor(threads_ + extra);
}

std::optional<size_t> SegmentBoard::toTake(int extra) const
{
    if (chain_ < size() && state(chain_) == SegmentState::Untaken && inWindow(chain_, extra))
        return chain_;
    size_t bestStart = 0, bestLength = 0;
    for (size_t k = chain_; k < size() && inWindow(k, extra);) {
        if (state(k) != SegmentState::Untaken) {
            ++k;
            continue;
        }
        size_t length = 0;
        while (k + length < size() && inWindow(k + length, extra) &&
               state(k + length) == SegmentState::Untaken)
            ++length;
        if (length > bestLength) {
            bestStart = k;
            bestLength = length;
        }
        k += length;
    }
    if (bestLength == 0)
        return std::nullopt;
    return bestStart + bestLength / 2;
}

bool SegmentBoard::anyUntaken() const
{
    return std::any_of(segments_.begin() + std::ptrdiff_t(chain_), segments_.end(),
                       [](const Segment& s) { return s.state == SegmentState::Untaken; });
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
            assert(k < base_ + windowFor(peakThreads_));
#endif
}

} // namespace gogo
