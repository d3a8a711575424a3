/*
 * Keeps paths and their selection flags in two parallel arrays, along with a running count of
 * selected entries and a cached index of the first. Range-based selection changes go through
 * SetRange, which flips flags and adjusts the count and cache by what really changed. Methods that
 * change the entries must update both arrays together and raise the generation. The cache holds -1
 * when nothing is selected and kUnknown when the next FirstSelected call has to search.
 */
#include "ListEntries.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kUnknown = -2;

} // namespace

void ListEntries::Insert(int index, std::string path)
{
    ++generation;
    paths.insert(paths.begin() + index, std::move(path));
    selected.insert(selected.begin() + index, 0);
    // Entries from index on move up by one. Neither -1 nor kUnknown can reach a valid index, so
    // both stay as they are.
    if (firstSelected >= index)
        ++firstSelected;
}

void ListEntries::Append(std::string path)
{
    ++generation;
    paths.push_back(std::move(path));
    selected.push_back(0);
}

void ListEntries::Append(std::vector<std::string> more)
{
    // An empty list has no selection to keep, so the whole vector can be swapped in instead of
    // moved string by string.
    if (paths.empty()) {
        Replace(std::move(more));
        return;
    }
    ++generation;
    paths.reserve(paths.size() + more.size());
    std::move(more.begin(), more.end(), std::back_inserter(paths));
    selected.resize(paths.size(), 0);
}

void ListEntries::Replace(std::vector<std::string> replacement)
{
    ++generation;
    paths.swap(replacement);
    selected.assign(paths.size(), 0);
    selectedCount = 0;
    firstSelected = -1;
}

bool ListEntries::IsSelected(int index) const
{
    return index >= 0 && index < Count() && selected[size_t(index)];
}

int ListEntries::FirstSelected() const
{
    if (selectedCount == 0)
        return -1;
    // The search cannot miss, because selectedCount is above zero and set flags are exactly 1.
    if (firstSelected == kUnknown)
        firstSelected = int(std::find(selected.begin(), selected.end(), 1) - selected.begin());
    return firstSelected;
}

int ListEntries::SingleSelected() const
{
    return selectedCount == 1 ? FirstSelected() : -1;
}

bool ListEntries::SetRange(int first, int last, char value)
{
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    int changed = 0;
    for (int i = first; i <= last; ++i) {
        char& flag = selected[size_t(i)];
        if (flag != value) {
            flag = value;
            ++changed;
        }
    }
    if (changed == 0)
        return false;
    if (value) {
        selectedCount += changed;
        // After clipping, first is in the list and now selected, so it can only lower a known
        // minimum. An unknown one stays unknown, as a lower entry may be selected already.
        if (firstSelected != kUnknown)
            firstSelected = firstSelected == -1 ? first : std::min(firstSelected, first);
    } else {
        selectedCount -= changed;
        // Losing the first selected entry leaves the next one to be searched for later;
        // deselecting entries above it changes nothing.
        if (selectedCount == 0)
            firstSelected = -1;
        else if (firstSelected >= first && firstSelected <= last)
            firstSelected = kUnknown;
    }
    return true;
}

bool ListEntries::Select(int first, int last, bool extend)
{
    // With ten entries, Select(5, 3, false) becomes 3..5 and clears 0..2 and 6..9. A range wholly
    // outside the list still clears the selection unless extend is set.
    if (first > last)
        std::swap(first, last);
    bool changed = false;
    if (!extend) {
        // Only what lies outside the new range is deselected, so re-selecting a selected entry
        // is no change.
        changed |= SetRange(0, first - 1, 0);
        changed |= SetRange(last + 1, Count() - 1, 0);
    }
    changed |= SetRange(first, last, 1);
    return changed;
}

bool ListEntries::Deselect(int first, int last)
{
    if (first > last)
        std::swap(first, last);
    return SetRange(first, last, 0);
}

bool ListEntries::Toggle(int index)
{
    if (index < 0 || index >= Count())
        return false;
    return SetRange(index, index, selected[size_t(index)] ? 0 : 1);
}

bool ListEntries::SelectAll()
{
    return SetRange(0, Count() - 1, 1);
}

bool ListEntries::DeselectAll()
{
    return selectedCount > 0 && SetRange(0, Count() - 1, 0);
}

bool ListEntries::SetSelection(const std::vector<char>& flags)
{
    if (flags.size() != selected.size() || flags == selected)
        return false;
    selected = flags;
    selectedCount = int(std::count_if(selected.begin(), selected.end(), [](char flag) { return flag != 0; }));
    // SetRange compares flags with 0 and 1 and FirstSelected searches for 1, so other nonzero
    // values are brought to 1.
    std::replace_if(
        selected.begin(), selected.end(), [](char flag) { return flag != 0; }, char(1));
    firstSelected = selectedCount == 0 ? -1 : kUnknown;
    return true;
}

int ListEntries::RemoveSelected()
{
    if (selectedCount == 0)
        return 0;
    ++generation;
    size_t kept = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!selected[i]) {
            // Kept entries slide down over the gaps: with B selected in A B C D, C goes to slot 1
            // and D to slot 2. The test avoids moving a string onto itself.
            if (kept != i)
                paths[kept] = std::move(paths[i]);
            ++kept;
        }
    }
    const int removed = int(paths.size() - kept);
    paths.resize(kept);
    selected.assign(kept, 0);
    selectedCount = 0;
    firstSelected = -1;
    return removed;
}

void ListEntries::Move(int from, int to)
{
    ++generation;
    if (from == to)
        return;
    // to is the index the entry ends up at: in A B C D E, moving 1 to 3 gives A C D B E, and 3 to
    // 1 gives A D B C E. Paths and flags get the same rotation, so they stay paired.
    auto rotate = [from, to](auto& items) {
        const auto begin = items.begin();
        if (from < to)
            std::rotate(begin + from, begin + from + 1, begin + to + 1);
        else
            std::rotate(begin + to, begin + from, begin + from + 1);
    };
    rotate(paths);
    rotate(selected);
    if (selectedCount > 0)
        firstSelected = kUnknown;
}
