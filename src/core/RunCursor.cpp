/*
 * Keeps a mark for each list entry a run has taken, and carries the marks over when the list is
 * edited. Every query and Take first goes through Follow, which rebuilds the marks from the
 * per-path counts once the list's generation or length differs. The taken share is summed lazily
 * and then only topped up with newly taken entries.
 */
#include "core/RunCursor.h"

#include "core/ListEntries.h"
#include "core/RunProgress.h"

#include <algorithm>

void RunCursor::Reset(const ListEntries& entries)
{
    takenPaths.clear();
    taken.assign(size_t(entries.Count()), 0);
    generation = entries.Generation();
    first = 0;
    takenCount = 0;
    share = 0;
    shareValid = true;
    fresh.clear();
}

void RunCursor::Follow(const ListEntries& entries)
{
    const int count = entries.Count();
    if (generation == entries.Generation() && int(taken.size()) == count)
        return;
    generation = entries.Generation();
    taken.assign(size_t(count), 0);
    takenCount = 0;
    // Only as many occurrences of a path as were taken count as taken: a path added again is new.
    std::unordered_map<std::string, int> seen;
    for (int i = 0; i < count; ++i) {
        const auto found = takenPaths.find(entries.At(i));
        // With a path taken once and now listed twice, the first occurrence sees 0 < 1 and is
        // marked; the second sees 1 < 1 and stays untaken.
        if (found != takenPaths.end() && seen[found->first]++ < found->second) {
            taken[size_t(i)] = 1;
            ++takenCount;
        }
    }
    // An edit can put an untaken entry before the old position, so the scan restarts; between
    // edits marks are only added, so it need only move forward.
    first = 0;
    shareValid = false;
    fresh.clear();
}

int RunCursor::FirstUntaken(const ListEntries& entries)
{
    Follow(entries);
    while (first < int(taken.size()) && taken[size_t(first)])
        ++first;
    return first;
}

int RunCursor::UntakenCount(const ListEntries& entries)
{
    Follow(entries);
    return int(taken.size()) - takenCount;
}

bool RunCursor::IsTaken(const ListEntries& entries, int index)
{
    Follow(entries);
    return index >= 0 && index < int(taken.size()) && taken[size_t(index)];
}

void RunCursor::Take(const ListEntries& entries, int index)
{
    Follow(entries);
    if (index < 0 || index >= int(taken.size()) || taken[size_t(index)])
        return;
    ++takenPaths[entries.At(index)];
    taken[size_t(index)] = 1;
    ++takenCount;
    // With the sum invalid, the next TakenShare adds up every mark, this one included.
    if (shareValid)
        fresh.push_back(index);
}

double RunCursor::TakenShare(const ListEntries& entries, RunProgress& progress)
{
    Follow(entries);
    if (!shareValid) {
        share = 0;
        for (int i = 0; i < int(taken.size()); ++i) {
            if (taken[size_t(i)])
                share += progress.Share(entries, i);
        }
        shareValid = true;
    } else {
        for (const int index : fresh)
            share += progress.Share(entries, index);
    }
    fresh.clear();
    return share;
}

int RunCursor::IndexOf(const ListEntries& entries, const std::string& path, int& hint)
{
    // Trying the hint first keeps a repeated path at its own place; otherwise the first occurrence
    // is returned.
    if (hint >= 0 && hint < entries.Count() && entries.At(hint) == path)
        return hint;
    const std::vector<std::string>& paths = entries.Paths();
    const auto found = std::find(paths.begin(), paths.end(), path);
    if (found == paths.end())
        return -1;
    return hint = int(found - paths.begin());
}
