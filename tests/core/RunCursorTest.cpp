// Which entries a run has taken as the list is edited under it, and the cores it shares out, as
// plain values: no process, no wait.
#include "core/RunCursor.h"
#include "core/CoreLedger.h"
#include "core/EncoderCores.h"
#include "core/ListEntries.h"
#include "core/RunProgress.h"
#include "platform/PrivateRuntimeDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

// Steps on a list of one-letter paths: "take I", "remove I", "insert I P", "append P", "move F T".
void Apply(ListEntries& entries, RunCursor& cursor, const std::string& step)
{
    std::istringstream words(step);
    std::string verb;
    words >> verb;
    if (verb == "take") {
        int index = 0;
        words >> index;
        cursor.Take(entries, index);
    } else if (verb == "remove") {
        int index = 0;
        words >> index;
        entries.DeselectAll();
        entries.Select(index, index, false);
        entries.RemoveSelected();
    } else if (verb == "insert") {
        int index = 0;
        std::string path;
        words >> index >> path;
        entries.Insert(index, path);
    } else if (verb == "append") {
        std::string path;
        words >> path;
        entries.Append(path);
    } else if (verb == "move") {
        int from = 0, to = 0;
        words >> from >> to;
        entries.Move(from, to);
    } else {
        FAIL() << "no such step: " << step;
    }
}

struct CursorCase {
    const char* name;
    std::vector<std::string> list;
    std::vector<std::string> steps;
    std::string taken; // 'x' for each entry taken in the list as it ends up, '.' for the others
};

class RunCursorCases : public ::testing::TestWithParam<CursorCase> {};

TEST_P(RunCursorCases, EachEntryLeftInTheListIsTakenOnce)
{
    const CursorCase& c = GetParam();
    ListEntries entries;
    entries.Append(c.list);
    RunCursor cursor;
    cursor.Reset(entries);
    for (const std::string& step : c.steps)
        Apply(entries, cursor, step);
    std::string taken;
    for (int i = 0; i < entries.Count(); ++i)
        taken += cursor.IsTaken(entries, i) ? 'x' : '.';
    EXPECT_EQ(taken, c.taken);
    const auto first = c.taken.find('.');
    EXPECT_EQ(cursor.FirstUntaken(entries), first == std::string::npos ? entries.Count() : int(first));
    EXPECT_EQ(cursor.UntakenCount(entries), int(std::count(c.taken.begin(), c.taken.end(), '.')));
}

INSTANTIATE_TEST_SUITE_P(
    RunCursor, RunCursorCases,
    ::testing::Values(
        CursorCase{"NothingTaken", {"a", "b"}, {}, ".."},
        CursorCase{"InListOrder", {"a", "b", "c"}, {"take 0", "take 1"}, "xx."},
        CursorCase{"OutOfOrder", {"a", "b", "c"}, {"take 2"}, "..x"},
        CursorCase{"TakingTwiceCountsOnce", {"a", "b"}, {"take 0", "take 0"}, "x."},
        CursorCase{"ARemovedTakenEntryLeavesTheRestUntaken", {"a", "b", "c"}, {"take 0", "remove 0"}, ".."},
        CursorCase{"AnEntryInsertedBeforeTheTakenIsNew", {"a", "b"}, {"take 0", "insert 0 z"}, ".x."},
        CursorCase{"ATakenEntryMovedDownStaysTaken", {"a", "b", "c"}, {"take 0", "move 0 2"}, "..x"},
        CursorCase{"AnUntakenEntryMovedUpIsNext", {"a", "b", "c"}, {"take 0", "move 2 0"}, ".x."},
        // The same path added again is an entry of its own: only as many occurrences as were taken.
        CursorCase{"ATakenPathAddedAgainIsNotTaken", {"a", "b"}, {"take 0", "append a"}, "x.."},
        CursorCase{"ATakenPathAddedBeforeItTakesItsPlace", {"a", "b"}, {"take 0", "insert 0 a"}, "x.."},
        CursorCase{"BothOccurrencesTaken", {"a", "a"}, {"take 0", "take 1", "append a"}, "xx."},
        CursorCase{"TakenAfterAnEdit", {"a", "b", "c"}, {"take 0", "remove 1", "take 1", "append d"}, "xx."}),
    [](const ::testing::TestParamInfo<CursorCase>& param) { return std::string(param.param.name); });

TEST(RunCursor, FindsATakenEntryWhereverAnEditMovedIt)
{
    ListEntries entries;
    entries.Append(std::vector<std::string>{"a", "b", "c"});
    int hint = 2;
    EXPECT_EQ(RunCursor::IndexOf(entries, "c", hint), 2);
    // Removed before it, its index moves down although the old one is still inside the list.
    entries.Select(0, 0, false);
    entries.RemoveSelected();
    EXPECT_EQ(RunCursor::IndexOf(entries, "c", hint), 1);
    EXPECT_EQ(hint, 1);
    entries.Insert(0, "z");
    entries.Insert(0, "y");
    EXPECT_EQ(RunCursor::IndexOf(entries, "c", hint), 3);
    entries.Select(3, 3, false);
    entries.RemoveSelected();
    EXPECT_EQ(RunCursor::IndexOf(entries, "c", hint), -1) << "removed";
}

// Files that cannot be measured weigh alike: each is 1/Count() of the run.
TEST(RunCursor, TheTakenShareFollowsTakesAndEdits)
{
    ListEntries entries;
    entries.Append(
        std::vector<std::string>{"/nonexistent/a", "/nonexistent/b", "/nonexistent/c", "/nonexistent/d"});
    RunProgress progress;
    RunCursor cursor;
    cursor.Reset(entries);
    EXPECT_DOUBLE_EQ(cursor.TakenShare(entries, progress), 0);
    cursor.Take(entries, 0);
    cursor.Take(entries, 1);
    EXPECT_DOUBLE_EQ(cursor.TakenShare(entries, progress), 0.5) << "both takes since it was last asked";
    entries.Append(
        std::vector<std::string>{"/nonexistent/e", "/nonexistent/f", "/nonexistent/g", "/nonexistent/h"});
    EXPECT_DOUBLE_EQ(cursor.TakenShare(entries, progress), 0.25) << "the list grew";
    cursor.Take(entries, 7);
    EXPECT_DOUBLE_EQ(cursor.TakenShare(entries, progress), 0.375);
}

struct LedgerStep {
    const char* what; // "open", "give", "back", "close"
    long id;
    int count;
    int answer; // what open and give answer
    int busy;   // after the step
};

struct LedgerCase {
    const char* name;
    int cores;
    std::vector<LedgerStep> steps;
    int peak;
};

class CoreLedgerCases : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(CoreLedgerCases, NeverGivesMoreThanTheCores)
{
    const LedgerCase& c = GetParam();
    CoreLedger ledger(c.cores);
    for (const LedgerStep& step : c.steps) {
        const std::string what = step.what;
        int answer = 0;
        if (what == "open")
            answer = ledger.Open(step.id, step.count);
        else if (what == "give")
            answer = ledger.Give(step.id, step.count);
        else if (what == "back")
            ledger.TakenBack(step.id, step.count);
        else
            ledger.Close(step.id);
        EXPECT_EQ(answer, step.answer) << what << " " << step.id;
        EXPECT_EQ(ledger.Busy(), step.busy) << what << " " << step.id;
        EXPECT_EQ(ledger.Free(), c.cores - step.busy);
    }
    EXPECT_EQ(ledger.Peak(), c.peak);
}

INSTANTIATE_TEST_SUITE_P(
    CoreLedger, CoreLedgerCases,
    ::testing::Values(
        LedgerCase{"OneEncoderGivenEveryCore", 4, {{"open", 1, 1, 1, 1}, {"give", 1, 3, 3, 4}}, 4},
        LedgerCase{"GivenNoMoreThanIsFree",
                   4,
                   {{"open", 1, 1, 1, 1}, {"open", 2, 2, 2, 3}, {"give", 1, 5, 1, 4}, {"give", 2, 1, 0, 4}},
                   4},
        LedgerCase{"UndrawnCoresTakenBackGoToTheNext",
                   3,
                   {{"open", 1, 1, 1, 1}, {"give", 1, 2, 2, 3}, {"back", 1, 2, 0, 1}, {"open", 2, 1, 1, 2}},
                   3},
        LedgerCase{"MoreTakenBackThanGivenFreesOnlyWhatWasGiven",
                   3,
                   {{"open", 1, 1, 1, 1}, {"give", 1, 1, 1, 2}, {"back", 1, 5, 0, 1}},
                   2},
        // What an encoder held, threads and drawn cores alike, comes back when it ends.
        LedgerCase{"AnEndedEncoderGivesBackAll",
                   4,
                   {{"open", 1, 1, 1, 1}, {"give", 1, 2, 2, 3}, {"open", 2, 1, 1, 4}, {"close", 1, 0, 0, 1}},
                   4},
        LedgerCase{"NoCoreFreeStartsOnNone", 1, {{"open", 1, 1, 1, 1}, {"open", 2, 1, 0, 1}}, 1},
        LedgerCase{"GivingToAnEndedEncoderGivesNothing",
                   2,
                   {{"open", 1, 1, 1, 1}, {"close", 1, 0, 0, 0}, {"give", 1, 1, 0, 0}},
                   1}),
    [](const ::testing::TestParamInfo<LedgerCase>& param) { return std::string(param.param.name); });

TEST(CoreLedger, AnEncoderThatLeftCoresUndrawnIsFull)
{
    CoreLedger ledger(4);
    ledger.Open(1, 1);
    ledger.Give(1, 3);
    EXPECT_FALSE(ledger.Full(1));
    ledger.TakenBack(1, 0);
    EXPECT_FALSE(ledger.Full(1)) << "it drew every core";
    ledger.TakenBack(1, 2);
    EXPECT_TRUE(ledger.Full(1));
    EXPECT_EQ(ledger.Held(1), 2);
    EXPECT_EQ(ledger.Given(1), 1);
}

// The FIFO an encoder draws cores from, with the test drawing as the encoder does: what comes back
// is every core not drawn, counted by the byte, however many reads that takes.
TEST(EncoderCores, TakesBackEveryCoreNotDrawn)
{
    const std::shared_ptr<PrivateRuntimeDir> dir = PrivateRuntimeDir::Create("tarnwick-test-cores-");
    ASSERT_TRUE(dir);
    const struct {
        int given;
        int drawn;
    } cases[] = {{0, 0}, {1, 0}, {5, 2}, {14, 14}, {200, 3}};
    int name = 0;
    for (const auto& c : cases) {
        const auto cores = EncoderCores::Create(dir, std::to_string(++name));
        ASSERT_TRUE(cores);
        cores->Give(c.given);
        // As an encoder opens what it was handed.
        const std::string handed = "/proc/self/fd/" + std::to_string(cores->ChildDescriptor());
        const int encoder = open(handed.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(encoder, 0);
        for (int i = 0; i < c.drawn; ++i) {
            char core = 0;
            ASSERT_EQ(read(encoder, &core, 1), 1);
        }
        EXPECT_EQ(cores->TakeBack(), c.given - c.drawn) << c.given << " given, " << c.drawn << " drawn";
        EXPECT_EQ(cores->TakeBack(), 0) << "nothing twice";
        close(encoder);
    }
}

} // namespace
