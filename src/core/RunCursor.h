// Which entries of the list a run has taken (started, or passed over), however the list is edited
// while it runs. The list is read afresh at every step: after an edit the taken entries are found
// again by path, the first occurrences of a path counting as the taken ones, so each entry left in
// the list is taken once whatever is removed, moved or added around it. Costs one pass over the
// list per edit, and nothing per step otherwise.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class ListEntries;
class RunProgress;

class RunCursor {
public:
    // Nothing taken, over `entries` as they are now.
    void Reset(const ListEntries& entries);

    // The first entry of the list, as it is now, that the run has not taken; Count() when none.
    int FirstUntaken(const ListEntries& entries);
    // How many entries of the list, as it is now, the run has not taken.
    int UntakenCount(const ListEntries& entries);
    bool IsTaken(const ListEntries& entries, int index);
    // Marks the entry at `index` as taken.
    void Take(const ListEntries& entries, int index);
    // The share of the list's length the taken entries have, each weighed by `progress`.
    double TakenShare(const ListEntries& entries, RunProgress& progress);

    // Where a taken entry of `path`, last seen at `hint`, is in the list now; -1 when it was removed.
    // `hint` moves with it.
    static int IndexOf(const ListEntries& entries, const std::string& path, int& hint);

private:
    // Finds the taken entries again where the list changed since they were marked.
    void Follow(const ListEntries& entries);

    // The taken entries by path and how often; `taken` marks them in the list as it was at
    // `generation`.
    std::unordered_map<std::string, int> takenPaths;
    std::vector<char> taken;
    unsigned long generation = ~0ul;
    int first = 0;      // no entry before it is untaken
    int takenCount = 0; // marks set in `taken`
    // Their share of the list's length, but for the entries taken since it was summed up; invalid
    // once the list changed, since every entry's share may have.
    double share = 0;
    bool shareValid = false;
    std::vector<int> fresh;
};
