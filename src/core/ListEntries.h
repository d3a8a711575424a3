// The entries of a list and which of them are selected, side by side: one flag per entry instead
// of selection ranges, so that a scattered selection costs no more than a contiguous one and every
// change is at most one pass over the list.
#pragma once

#include <atomic>
#include <string>
#include <vector>

class ListEntries {
public:
    int Count() const { return int(paths.size()); }
    bool IsEmpty() const { return paths.empty(); }
    const std::string& At(int index) const { return paths[size_t(index)]; }
    const std::vector<std::string>& Paths() const { return paths; }
    // Grows with every change to the entries (not to the selection): what was worked out from
    // them holds while it stays the same. It may be read on another thread.
    unsigned long Generation() const { return generation.load(std::memory_order_relaxed); }

    // Insertions keep the selection on the entries it was on; `index` must be 0..Count().
    void Insert(int index, std::string path);
    void Append(std::string path);
    void Append(std::vector<std::string> more);
    // Every entry is replaced and none is selected.
    void Replace(std::vector<std::string> replacement);

    bool IsSelected(int index) const;
    int CountSelected() const { return selectedCount; }
    // The only selected entry; -1 when none or several are selected.
    int SingleSelected() const;
    int FirstSelected() const;

    // Each answers whether the selection changed. Indexes outside the list are ignored, and a
    // range may be given in either order.
    bool Select(int first, int last, bool extend);
    bool Deselect(int first, int last);
    bool Toggle(int index);
    bool SelectAll();
    bool DeselectAll();
    // The flags as they are, and putting them back (both of Count() entries).
    const std::vector<char>& Selection() const { return selected; }
    bool SetSelection(const std::vector<char>& flags);

    // Takes out the selected entries and keeps the others in order, in one pass; answers how many
    // went.
    int RemoveSelected();
    // Moves the entry at `from` to `to`, its selection with it; both must be inside the list.
    void Move(int from, int to);

private:
    // Sets first..last, clipped to the list; nothing when last < first.
    bool SetRange(int first, int last, char value);

    std::vector<std::string> paths;
    std::vector<char> selected;
    std::atomic<unsigned long> generation = 0;
    int selectedCount = 0;
    // The lowest selected index once looked up, so that the buttons, refreshed after every
    // addition, do not scan the list each time; -2 while unknown.
    mutable int firstSelected = -1;
};
