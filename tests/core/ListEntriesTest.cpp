// The entries of a list with their selection flags, checked against a plain vector of
// (path, selected) pairs through long runs of random edits and selections.
#include "core/ListEntries.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Reference = std::vector<std::pair<std::string, bool>>;

// Compares a ListEntries object with a simple model that keeps each path beside its flag. The
// random test applies the same operation to both, then calls this function to compare contents,
// flags and the derived answers: the count, the first selected and the single selected entry.
// Return values that report a change are compared with what the model says. A shorter test removes
// a selection with gaps.
void ExpectSame(const ListEntries& entries, const Reference& reference)
{
    ASSERT_EQ(entries.Count(), int(reference.size()));
    int count = 0, first = -1;
    for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(entries.At(int(i)), reference[i].first) << i;
        ASSERT_EQ(entries.IsSelected(int(i)), reference[i].second) << i;
        if (reference[i].second) {
            ++count;
            if (first < 0)
                first = int(i);
        }
    }
    EXPECT_EQ(entries.CountSelected(), count);
    EXPECT_EQ(entries.FirstSelected(), first);
    EXPECT_EQ(entries.SingleSelected(), count == 1 ? first : -1);
    EXPECT_FALSE(entries.IsSelected(-1));
    EXPECT_FALSE(entries.IsSelected(entries.Count()));
}

// Sets the flags of the entries for which `pick` says so, and answers whether any flag changed.
template <typename Pick> bool Set(Reference& reference, Pick pick)
{
    // The pick answers 1 to select, 0 to deselect and -1 to leave an entry alone. The copy is
    // compared at the end, so setting a flag to the value it already had is not a change.
    const Reference before = reference;
    for (size_t i = 0; i < reference.size(); ++i) {
        if (auto value = pick(int(i)); value >= 0)
            reference[i].second = value == 1;
    }
    return reference != before;
}

TEST(ListEntries, AgreeWithAPlainVectorThroughRandomEditsAndSelections)
{
    // The fixed seed repeats the same edits on each run of the test, so a reported run and step
    // can be reached again.
    std::mt19937 random(7);
    // Gives 0 to n - 1, and 0 when n is not positive, which avoids a division by zero.
    auto below = [&random](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
    for (int run = 0; run < 20; ++run) {
        ListEntries entries;
        Reference reference;
        // Numbers the paths so that no two in a run are alike; an entry in the wrong place then
        // shows up as a different path.
        int made = 0;
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step));
            const int size = entries.Count();
            // Ranges reach one past either end, which must be ignored.
            const int a = below(size + 2) - 1, b = below(size + 2) - 1;
            // The ends may come in either order. With three entries they range from -1 to 3, so a
            // = 3 and b = 1 covers entries 1 and 2.
            auto inside = [a, b](int i) { return i >= std::min(a, b) && i <= std::max(a, b); };
            const std::string path = "/m/" + std::to_string(made++);
            bool changed = false, expected = false;
            switch (below(12)) {
            case 0: {
                // The extra one allows insertion after the last entry. Flags behind the new entry
                // must move along with their paths.
                const int at = below(size + 1);
                entries.Insert(at, path);
                reference.insert(reference.begin() + at, {path, false});
                break;
            }
            case 1:
                entries.Append(path);
                reference.push_back({path, false});
                break;
            case 2: {
                std::vector<std::string> more{path + "a", path + "b"};
                entries.Append(more);
                for (const std::string& p : more)
                    reference.push_back({p, false});
                break;
            }
            case 3: {
                int removed = 0;
                Reference kept;
                for (const auto& entry : reference) {
                    if (entry.second)
                        ++removed;
                    else
                        kept.push_back(entry);
                }
                EXPECT_EQ(entries.RemoveSelected(), removed);
                reference = kept;
                break;
            }
            case 4:
                // With an empty list the index 0 from below would point at nothing.
                if (size > 0) {
                    const int from = below(size), to = below(size);
                    // The target is the index the entry has afterwards, counted once it has been
                    // taken out: moving 0 to 2 in a, b, c gives b, c, a. Its flag travels with it.
                    entries.Move(from, to);
                    const auto moved = reference[size_t(from)];
                    reference.erase(reference.begin() + from);
                    reference.insert(reference.begin() + to, moved);
                }
                break;
            case 5:
            case 6: {
                const bool extend = below(2) == 1;
                changed = entries.Select(a, b, extend);
                // Extending leaves entries outside the range as they were; otherwise they are
                // deselected.
                expected = Set(reference, [&](int i) { return inside(i) ? 1 : extend ? -1 : 0; });
                EXPECT_EQ(changed, expected);
                break;
            }
            case 7:
                EXPECT_EQ(entries.Deselect(a, b), Set(reference, [&](int i) { return inside(i) ? 0 : -1; }));
                break;
            case 8:
                changed = entries.Toggle(a);
                // Toggling inside the list always changes something, while an index outside it
                // must change nothing and answer false.
                expected = a >= 0 && a < size;
                if (expected)
                    reference[size_t(a)].second = !reference[size_t(a)].second;
                EXPECT_EQ(changed, expected);
                break;
            case 9:
                EXPECT_EQ(entries.SelectAll(), Set(reference, [](int) { return 1; }));
                break;
            case 10:
                EXPECT_EQ(entries.DeselectAll(), Set(reference, [](int) { return 0; }));
                break;
            case 11: {
                // Any non-zero flag counts as selected.
                std::vector<char> flags(static_cast<size_t>(size));
                for (size_t i = 0; i < flags.size(); ++i) {
                    // About a third of the flags are 0, the others 1 or 2, so a comparison with 1
                    // alone would be caught.
                    flags[i] = char(below(3) == 0 ? 0 : below(2) + 1);
                    reference[i].second = flags[i] != 0;
                }
                entries.SetSelection(flags);
                break;
            }
            }
            ExpectSame(entries, reference);
            // A failed ASSERT in ExpectSame leaves that function alone. Without this check the run
            // would go on from lists that already differ and bury the first failure.
            if (testing::Test::HasFailure())
                return;
        }
        // Replacing must discard the old flags too, or the new entry could inherit a selection.
        entries.Replace({"/x"});
        ExpectSame(entries, {{"/x", false}});
    }
}

TEST(ListEntries, RemovingAScatteredSelectionKeepsTheRestInOrder)
{
    ListEntries entries;
    entries.Replace({"a", "b", "c", "d", "e", "f"});
    // Extending keeps the earlier ranges, so a, c, d and f end up selected together.
    entries.Select(0, 0, true);
    entries.Select(2, 3, true);
    entries.Select(5, 5, true);
    EXPECT_EQ(entries.RemoveSelected(), 4);
    EXPECT_EQ(entries.Paths(), (std::vector<std::string>{"b", "e"}));
    EXPECT_EQ(entries.CountSelected(), 0);
    // With nothing selected, removal answers 0 and leaves the list alone.
    EXPECT_EQ(entries.RemoveSelected(), 0);
    EXPECT_EQ(entries.Paths(), (std::vector<std::string>{"b", "e"}));
}

} // namespace
