// Runs of the encode queue with real child processes.
#include "QueueFixture.h"

#include "core/EncodeReport.h"
#include "core/TarnwickLaunch.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

#include <filesystem>
#include <future>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace queuefixture;

TEST_F(QueueTest, RunsEachEntryOnceInOrderOneAtATime)
{
    // Names with spaces and double quotes reach the encoder exactly as they are.
    const std::vector<std::string> names = {"one.wav", "two \"with\" quotes.wav", "three.wav"};
    AddEntries(names);
    EncoderOptions options;
    options.bitRate = 128;
    options.mode = 'j';
    // If the arguments were split out of one string, the quotes and the -delete inside this name
    // would turn into arguments of their own. The launch check below expects the whole name as one
    // element.
    options.outputDir = dir + "/out \" -delete \"dir";
    options.deleteWave = true;

    Start(options);
    EXPECT_EQ(runsStarted, 1);
    EXPECT_TRUE(queue->IsEncoding());
    // The first entry is taken within Start, so the index names the one after it, 1. When the run
    // is over it is back at 0.
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 1);
    // The option string puts the directory in quotes and ends in a space, while the argument list
    // checked below carries the bare directory.
    EXPECT_EQ(QueueProbe::OptionString(*queue), "-b 128 -m j -o \"" + options.outputDir + "\" -delete ");
    ASSERT_TRUE(WaitForRunEnd());

    // Each record holds the index counted from 0, the length of the list at that moment and the
    // entry's path.
    EXPECT_EQ(started, (std::vector<Started>{
                           {0, 3, Entry(names[0])}, {1, 3, Entry(names[1])}, {2, 3, Entry(names[2])}}));
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(launches[i].args, (std::vector<std::string>{"-b", "128", "-m", "j", "-o", options.outputDir,
                                                              "-delete", Entry(names[i])}));
        EXPECT_GE(launches[i].end, 0) << "each encoder ran to its end";
    }
    ExpectOneAtATime(launches);
    // Each finished run adds one list of failures to ended: its size counts the runs that ended,
    // and an empty first element means that no file failed.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 0);
    EXPECT_EQ(entries.Count(), 3) << "the run leaves the list as it was";
}

TEST_F(QueueTest, AnnouncesTheEncodersProgressAtAPersonsPace)
{
    // One stand-in reports 1% to 100% over a second, one reports nothing.
    AddEntries({"count.wav", "quiet.wav"});
    std::vector<int> percents;
    std::vector<double> fractions;
    QObject::connect(queue.get(), &EncodeQueue::FileProgress, queue.get(), [&](int percent) {
        percents.push_back(percent);
        fractions.push_back(queue->Shown().fraction);
    });
    Start();
    EXPECT_EQ(QueueProbe::FileProgressPercent(*queue), -1);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LE(percents.size(), 40u) << "read a few times a second, not once a line";
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.back(), 0);
    EXPECT_LE(fractions.back(), 1);
    EXPECT_EQ(started.size(), 2u);
}

TEST_F(QueueTest, AnEncoderThatStaysSilentIsToldOnceAsSuch)
{
    AddEntries({"hang.wav"});
    std::vector<int> percents;
    QObject::connect(queue.get(), &EncodeQueue::FileProgress, queue.get(),
                     [&](int percent) { percents.push_back(percent); });
    QElapsedTimer sinceStart;
    qint64 toldAfter = -1;
    QObject::connect(queue.get(), &EncodeQueue::FileProgress, queue.get(), [&] {
        if (toldAfter < 0)
            toldAfter = sinceStart.elapsed();
    });
    sinceStart.start();
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !percents.empty(); }, 60000));
    // A lower bound holds however slow the machine; the silence timer may be a little early.
    EXPECT_GE(toldAfter, EncodeQueue::kSilentMs / 2) << "not at once: most encoders tell their progress soon";
    QTest::qWait(500);
    EXPECT_EQ(percents, std::vector<int>{-1});
    queue->Stop();
}

TEST_F(QueueTest, FollowsALinkToTheEncoder)
{
    const std::string link = dir + "/gogo-link";
    std::filesystem::create_symlink(kStandIn, link);
    AddEntries({"one.wav", "two.wav"});
    // The window hands over the location with its links resolved; the notices name the target.
    queue->Start(std::filesystem::canonical(link).string(), {});
    ASSERT_TRUE(WaitForRunEnd());
    // The second launch shows that the end of the first encoder was recognised as the run's own;
    // otherwise the run would have stayed on one.wav.
    EXPECT_EQ(Launches().size(), 2u);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
}

TEST_F(QueueTest, AnEmptyListStartsAndEndsTheRunAtOnce)
{
    Start();
    EXPECT_FALSE(queue->IsEncoding());
    EXPECT_EQ(runsStarted, 1);
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_TRUE(started.empty());
    ExpectLaunchesInAll(0);
}

TEST_F(QueueTest, WhatCannotBeStartedEndsTheRun)
{
    const std::string notExecutable = dir + "/not-executable";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    AddEntries({"one.wav", "two.wav"});
    for (const std::string& location : {dir, notExecutable, dir + "/missing"}) {
        launchFailures = 0;
        ended.clear();
        queue->Start(location, {});
        EXPECT_EQ(launchFailures, 1) << location;
        ASSERT_EQ(ended.size(), 1u) << "LaunchFailed, then the run ends";
        EXPECT_FALSE(queue->IsEncoding());
        EXPECT_EQ(QueueProbe::NextIndex(*queue), 0);
    }
    ExpectLaunchesInAll(0);
}

TEST_F(QueueTest, SkipMovesOnAndASecondSkipChangesNothingMore)
{
    AddEntries({"hang-1.wav", "two.wav", "hang-3.wav"});
    Start();
    ASSERT_TRUE(WaitForLaunches(1));
    const pid_t first = Launches()[0].pid;
    EXPECT_EQ(QueueProbe::EncoderTeam(*queue), first);

    queue->Skip();
    queue->Skip();
    EXPECT_TRUE(queue->IsEncoding());
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 1);

    ASSERT_TRUE(WaitForLaunches(3));
    EXPECT_FALSE(Alive(first));
    // The next encoder may start before the queue hears of the end that freed its place.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 3; }, 60000));
    EXPECT_EQ(started.back(), (Started{2, 3, Entry("hang-3.wav")}));

    // Skipping the last entry ends the run.
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 0);
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[1].args.back(), Entry("two.wav"));
    ExpectOneAtATime(launches);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty()) << "a skipped file is no failure";
}

TEST_F(QueueTest, StopEndsTheRunAndItsEncoder)
{
    AddEntries({"one.wav", "hang.wav", "three.wav"});
    Start();
    ASSERT_TRUE(WaitForLaunches(2));
    const pid_t hanging = Launches()[1].pid;

    queue->Stop();
    EXPECT_TRUE(ended.empty()) << "the run ends once its encoder has ended, not before";
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(Alive(hanging));
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 0);
    EXPECT_EQ(Launches().size(), 2u) << "nothing starts after Stop";
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
    const RunRecord& record = queue->Record();
    ASSERT_EQ(record.ended.size(), 2u);
    EXPECT_EQ(record.ended[1], std::make_pair(Entry("hang.wav"), FileEnd::Stopped));

    // Stop and skip find no run and change nothing.
    queue->Stop();
    queue->Skip();
    EXPECT_FALSE(queue->IsEncoding());
    EXPECT_EQ(ended.size(), 1u);
}

TEST_F(QueueTest, ReadsTheListAfreshAtEveryStep)
{
    // Entries added during a run are encoded in turn, and the count grows.
    AddEntries({"hang.wav"});
    Start();
    ASSERT_TRUE(WaitForLaunches(1));
    AddEntries({"two.wav", "three.wav"});
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(started, (std::vector<Started>{
                           {0, 1, Entry("hang.wav")}, {1, 3, Entry("two.wav")}, {2, 3, Entry("three.wav")}}));

    // A list emptied during a run ends it at the next step.
    started.clear();
    Start();
    ASSERT_TRUE(WaitForLaunches(4));
    entries.Replace({});
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());
    ExpectLaunchesInAll(4);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 0);
}

// Edits made while the second of four entries encodes: the run stays on it, and every entry left in
// the list is encoded once, whichever side of it the edit fell.
struct EditCase {
    const char* name;
    // The second parameter turns a bare name into the entry's full path. The table of cases is
    // built outside the fixture and so cannot call Entry itself.
    std::function<void(ListEntries&, const std::function<std::string(const char*)>&)> edit;
    std::vector<const char*> encoded; // in order, after one.wav and hang-2.wav
    int shownIndex;                   // where the next file is shown as being
};

// Joins the queue fixture with a case as its parameter; every case runs as a test of its own, on a
// fixture object of its own.
class QueueEdits : public QueueTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(QueueEdits, TheRunKeepsItsPlace)
{
    AddEntries({"one.wav", "hang-2.wav", "three.wav", "four.wav"});
    Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 2; }, 60000));
    ASSERT_TRUE(WaitForLaunches(2));
    GetParam().edit(entries, [this](const char* name) { return Entry(name); });
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());

    std::vector<std::string> expected = {Entry("one.wav"), Entry("hang-2.wav")};
    for (const char* name : GetParam().encoded)
        expected.push_back(Entry(name));
    std::vector<std::string> encoded;
    for (const Launch& launch : Launches())
        encoded.push_back(launch.args.back());
    EXPECT_EQ(encoded, expected);
    ASSERT_GE(started.size(), 3u);
    EXPECT_EQ(started[2].index, GetParam().shownIndex);
    EXPECT_EQ(started[2].count, entries.Count());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
}

// In each case the next file is the first in the edited list that this run has not encoded yet,
// and the number is its index there. Moving four.wav to the top gives four, one, hang-2, three:
// the run goes back to index 0 and then on to three.wav. Inserting new.wav at 2 gives one, hang-2,
// new, three, four, so it continues at 2.
INSTANTIATE_TEST_SUITE_P(
    EncodeQueue, QueueEdits,
    ::testing::Values(EditCase{"RemovedBefore",
                               [](ListEntries& list, auto) {
                                   // Without one.wav the list is hang-2, three, four. The running
                                   // file is now at 0 and the next at 1; a plain counter would go
                                   // on at 2 and miss three.wav.
                                   list.Select(0, 0, false);
                                   list.RemoveSelected();
                               },
                               {"three.wav", "four.wav"},
                               1},
                      EditCase{"CurrentRemoved",
                               [](ListEntries& list, auto) {
                                   // three.wav moves up into the place of the file being encoded,
                                   // so the run has to take index 1 again instead of stepping past
                                   // it.
                                   list.Select(1, 1, false);
                                   list.RemoveSelected();
                               },
                               {"three.wav", "four.wav"},
                               1},
                      EditCase{"RemovedAfter",
                               [](ListEntries& list, auto) {
                                   // The running file keeps index 1 and four.wav moves up from 3
                                   // to 2, where the run continues.
                                   list.Select(2, 2, false);
                                   list.RemoveSelected();
                               },
                               {"four.wav"},
                               2},
                      EditCase{"CurrentMovedDown",
                               [](ListEntries& list, auto) { list.Move(1, 3); },
                               {"three.wav", "four.wav"},
                               1},
                      EditCase{"DoneMovedToTheEnd",
                               [](ListEntries& list, auto) { list.Move(0, 3); },
                               {"three.wav", "four.wav"},
                               1},
                      EditCase{"WaitingMovedToTheTop",
                               [](ListEntries& list, auto) { list.Move(3, 0); },
                               {"four.wav", "three.wav"},
                               0},
                      EditCase{"AddedBefore",
                               [](ListEntries& list, auto entry) { list.Insert(0, entry("new.wav")); },
                               {"new.wav", "three.wav", "four.wav"},
                               0},
                      EditCase{"AddedRightAfter",
                               [](ListEntries& list, auto entry) { list.Insert(2, entry("new.wav")); },
                               {"new.wav", "three.wav", "four.wav"},
                               2},
                      EditCase{"ReplacedByAnotherList",
                               [](ListEntries& list, auto entry) {
                                   // The running file is not in the new list, but one.wav is and
                                   // has been encoded already, so five.wav at index 1 is the only
                                   // one left to do.
                                   list.Replace({entry("one.wav"), entry("five.wav")});
                               },
                               {"five.wav"},
                               1}),
    [](const ::testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

// An entry added during the run whose MP3 the run wrote already is not encoded over it, and the
// report says so.
TEST_F(QueueTest, NoRunReplacesAnMp3ItWrote)
{
    std::filesystem::create_directory(dir + "/one");
    std::filesystem::create_directory(dir + "/two");
    AddEntries({"one/hang.wav", "one/last.wav"});
    EncoderOptions options;
    // With one output directory for the whole run, one/hang.wav and two/hang.wav lead to the same
    // MP3 name.
    options.outputDir = dir;
    Start(options);
    ASSERT_TRUE(WaitForLaunches(1));
    AddEntries({"two/hang.wav"});
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    // Two launches for three entries: two/hang.wav was refused without starting an encoder. That
    // its namesake was skipped does not free the MP3 name.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].args.back(), Entry("one/last.wav"));
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_EQ(ended[0].size(), 1u);
    EXPECT_EQ(ended[0][0].path, Entry("two/hang.wav"));
    EXPECT_TRUE(ended[0][0].wouldReplace);
    // The leading newline makes sure that the path begins a line of the report.
    EXPECT_TRUE(EncodeErrorsText(ended[0]).contains(
        QString::fromStdString("\n" + Entry("two/hang.wav") + ": not encoded")));
}

// An encoder that failed on its own just before Skip was pressed is still reported: only the kill
// that Skip sent is forgiven.
TEST_F(QueueTest, AFailureJustBeforeASkipIsStillReported)
{
    AddEntries({"fail.wav", "two.wav"});
    Start();
    const pid_t failing = QueueProbe::EncoderTeam(*queue);
    // Waited for without turning the event loop, so that the queue has not yet heard of its end: a
    // zombie, or reaped by the platform's own thread.
    for (int i = 0; i < 6000; ++i) {
        const std::vector<pid_t> zombies = Zombies();
        if (!Alive(failing) || std::find(zombies.begin(), zombies.end(), failing) != zombies.end())
            break;
        usleep(10000);
    }
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Launches().size(), 2u);
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_EQ(ended[0].size(), 1u);
    EXPECT_EQ(ended[0][0].path, Entry("fail.wav"));
    EXPECT_EQ(ended[0][0].exitStatus, 3);
}

TEST_F(QueueTest, FailedEncodersAreReportedOnceWhenTheRunEnds)
{
    AddEntries({"fail.wav", "two.wav", "crash.wav", "hang.wav"});
    EncoderOptions options;
    options.disablePsycho = true;
    Start(options);
    ASSERT_TRUE(WaitForLaunches(4));
    // Skip ends the file shown: the last, once the run has heard the others end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 4; }, 60000));
    EXPECT_TRUE(ended.empty()) << "nothing is told before the run ends";
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());

    ASSERT_EQ(ended.size(), 1u);
    const std::vector<EncodeFailure>& failures = ended[0];
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].path, Entry("fail.wav"));
    EXPECT_EQ(failures[0].commandLine, "-nopsy " + Entry("fail.wav"));
    EXPECT_EQ(failures[0].exitStatus, 3);
    EXPECT_EQ(failures[0].termSignal, 0);
    EXPECT_EQ(failures[1].path, Entry("crash.wav"));
    EXPECT_EQ(failures[1].termSignal, SIGSEGV);

    // A new run starts with no failures of the last.
    ended.clear();
    entries.Replace({Entry("one.wav")});
    Start();
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
}

TEST_F(QueueTest, TheLauncherPassesExactlyTheArgumentsGiven)
{
    const std::vector<std::vector<std::string>> cases = {{}, {"", " a ", "b\"c", "d\te"}};
    for (const std::vector<std::string>& args : cases) {
        pid_t pid = 0;
        ASSERT_EQ(TarnwickLaunch(ThePlatform(), kStandIn, args, &pid), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(pid); }, 60000));
        const std::vector<Launch> launches = Launches();
        ASSERT_FALSE(launches.empty());
        EXPECT_EQ(launches.back().pid, pid);
        EXPECT_EQ(launches.back().args, args);
    }
    pid_t pid = 0;
    EXPECT_NE(TarnwickLaunch(ThePlatform(), dir + "/missing", {}, &pid), 0);
}

TEST_F(QueueTest, AForeignProcessOfTheSameEncoderDoesNotMoveTheRun)
{
    AddEntries({"hang.wav", "two.wav"});
    Start();
    ASSERT_TRUE(WaitForLaunches(1));

    pid_t foreign = 0;
    ASSERT_EQ(ThePlatform().Launch(QueueProbe::GogoRef(*queue), {Entry("foreign.wav")}, &foreign), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(foreign); }, 60000)) << "reaped";
    DeliverPostedEvents();

    EXPECT_TRUE(queue->IsEncoding());
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 1);
    EXPECT_EQ(started.size(), 1u);
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 2u) << "the run's encoder and the foreign one, nothing else";
    EXPECT_EQ(launches[1].pid, foreign);
}

// The next file's encoder starts at the end that frees its place, one at a time or on a shared core,
// while the event loop is busy elsewhere (a window drawing, say): it never waits for the loop.
class NextStart : public QueueTest, public ::testing::WithParamInterface<int> {};

TEST_P(NextStart, TheNextEncoderStartsWithoutWaitingForTheEventLoop)
{
    qputenv("STANDIN_HOLD", "1");
    AddEntries({"one.wav", "two.wav", "three.wav", "four.wav", "five.wav"});
    queue->Start(kStandIn, {}, {}, GetParam());
    ASSERT_TRUE(WaitForLaunches(1));
    StandInLog::Release(Entry("one.wav"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Launches().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Launches().size(), 2u) << "the second waited for the event loop";
    for (const char* name : {"two.wav", "three.wav", "four.wav", "five.wav"})
        StandInLog::Release(Entry(name));
    ASSERT_TRUE(WaitForRunEnd());
    qunsetenv("STANDIN_HOLD");
    ExpectEachOnceInOrder(Launches(), {Entry("one.wav"), Entry("two.wav"), Entry("three.wav"),
                                       Entry("four.wav"), Entry("five.wav")});
    EXPECT_EQ(queue->EncodedCount(), 5);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
}

INSTANTIATE_TEST_SUITE_P(EncodeQueue, NextStart, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 0 ? std::string("OneAtATime")
                                                     : std::string("OnASharedCore");
                         });

TEST_F(QueueTest, ASecondStartDuringARunStartsNothing)
{
    AddEntries({"one.wav", "two.wav"});
    Start();
    Start();
    EXPECT_EQ(runsStarted, 1);
    ASSERT_TRUE(WaitForRunEnd());
    ExpectLaunchesInAll(2);
    ExpectEachOnceInOrder(Launches(), {Entry("one.wav"), Entry("two.wav")});
}

TEST_F(QueueTest, AQueueDestroyedDuringARunLeavesItsEncoderRunning)
{
    AddEntries({"hang.wav", "two.wav"});
    Start();
    ASSERT_TRUE(WaitForLaunches(1));
    const pid_t running = Launches()[0].pid;
    queue.reset();
    DeliverPostedEvents();
    EXPECT_TRUE(Alive(running));
    ThePlatform().Kill(running);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(running); }, 60000));
    ExpectLaunchesInAll(1);
    queue = std::make_unique<EncodeQueue>(ThePlatform(), entries);
}

} // namespace

namespace {

// An encoder that does to its file what the file's name says and then waits to be ended: "written"
// puts a whole MP3 at its name, "deleted" deletes the source after that, "wrapped" leaves the
// waiting to a child of its own, as a wrapper script does. Each tells it is ready by a file in
// $STOPTEST_READY.
constexpr const char* kWaitingEncoder = R"(#!/bin/bash
in=${!#}
name=${in##*/}
[[ $name == *written* ]] && printf 'a whole MP3' >"${in%.*}.mp3"
# What the bundled encoder leaves of an MP3 it was killed writing, and a file of that shape of a person's.
[[ $name == *leftover* ]] && printf 'gogo unfinished\nhalf' >"${in%/*}/.${name%.*}.mp3.gogo-Ab12Cd"
[[ $name == *leftover* ]] && printf 'notes' >"${in%/*}/.${name%.*}.mp3.gogo-Zz99Yy"
[[ $name == *deleted* ]] && rm -f "$in"
if [[ $name == *wrapped* ]]; then
    bash -c 'echo $$ >"$0.child"; echo >"$0.ready"; exec sleep 120' "$STOPTEST_READY/$name" &
    wait
    exit 0
fi
echo >"$STOPTEST_READY/$name.ready"
exec sleep 120
)";

// Whether `pid` is still at work: not gone, and not a zombie waiting for whoever inherited it.
bool AtWork(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class EndedByUs : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        if (HasFatalFailure())
            return;
        encoder = dir + "/waiting-gogo";
        std::ofstream(encoder) << kWaitingEncoder;
        std::filesystem::permissions(encoder, std::filesystem::perms::owner_all);
        ready = dir + "/ready";
        std::filesystem::create_directory(ready);
        qputenv("STOPTEST_READY", QByteArray::fromStdString(ready));
    }
    void TearDown() override
    {
        qunsetenv("STOPTEST_READY");
        QueueTest::TearDown();
    }

    // Starts a run of the one file `name`, as the bundled encoder's or another's, and waits until
    // its encoder is ready to be ended.
    void StartAndWait(const std::string& name, bool bundled)
    {
        std::ofstream(Entry(name)) << "RIFF";
        entries.Append(Entry(name));
        EncoderOptions options;
        options.deleteWave = true;
        queue->Start(encoder, options, {}, bundled ? 2 : 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return std::filesystem::exists(ready + "/" + name + ".ready"); }, 60000));
    }

    std::string Mp3(const std::string& name) const
    {
        return Entry(std::filesystem::path(name).stem().string() + ".mp3");
    }

    std::string encoder, ready;
};

// Stop judges each file once its encoder has ended, by what is on disk: a whole MP3 is kept and the
// file counts as encoded; only what may be half-written is removed.
TEST_F(EndedByUs, StopKeepsEveryFinishedMp3AndCountsItEncoded)
{
    const struct {
        const char* name;
        bool bundled;
        FileEnd how;
        bool mp3Kept;
        bool sourceDeleted;
    } cases[] = {
        // The bundled encoder's MP3 appears at its name only once complete.
        {"bundled-written.wav", true, FileEnd::Encoded, true, false},
        {"bundled-nothing.wav", true, FileEnd::Stopped, false, false},
        {"bundled-leftover.wav", true, FileEnd::Stopped, false, false},
        // Another may write in place: with its source still there, what it wrote may be half an MP3.
        {"other-written.wav", false, FileEnd::Stopped, false, false},
        // It deleted the source, which it does only once the MP3 is complete.
        {"other-written-deleted.wav", false, FileEnd::Encoded, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ended.clear();
        entries.Replace({});
        StartAndWait(c.name, c.bundled);
        queue->Stop();
        ASSERT_TRUE(WaitForRunEnd());
        const RunRecord& record = queue->Record();
        ASSERT_EQ(record.ended.size(), 1u);
        EXPECT_EQ(record.ended[0].second, c.how);
        EXPECT_EQ(std::filesystem::exists(Mp3(c.name)), c.mp3Kept);
        EXPECT_EQ(record.deletedSources,
                  c.sourceDeleted ? std::vector<std::string>{Entry(c.name)} : std::vector<std::string>{});
        EXPECT_TRUE(ended.at(0).empty()) << "ended by us, no failure";
    }
    EXPECT_FALSE(std::filesystem::exists(Entry(".bundled-leftover.mp3.gogo-Ab12Cd")))
        << "the killed encoder's temporary is not left beside the MP3";
    EXPECT_TRUE(std::filesystem::exists(Entry(".bundled-leftover.mp3.gogo-Zz99Yy"))) << "not the encoder's";
}

// An MP3 already there that the run was to replace, and has not touched yet, stays.
TEST_F(EndedByUs, StopLeavesAnMp3TheRunDidNotWrite)
{
    std::ofstream(Mp3("nothing.wav")) << "an MP3 of an earlier run";
    std::filesystem::last_write_time(Mp3("nothing.wav"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    StartAndWait("nothing.wav", false);
    queue->Stop();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(queue->Record().ended.at(0).second, FileEnd::Stopped);
    EXPECT_TRUE(std::filesystem::exists(Mp3("nothing.wav")));
}

// Skip ends the encoder's children with it: a wrapper's encoder does not go on with the file.
TEST_F(EndedByUs, SkipEndsAWrappersChildrenBeforeTheFileIsJudged)
{
    StartAndWait("wrapped.wav", false);
    pid_t child = 0;
    std::ifstream(ready + "/wrapped.wav.child") >> child;
    ASSERT_GT(child, 0);
    queue->Skip();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(AtWork(child)) << "its child was ended before the run ended";
    EXPECT_EQ(queue->Record().ended.at(0).second, FileEnd::Skipped);
    EXPECT_TRUE(std::filesystem::exists(Entry("wrapped.wav")));
}

} // namespace

namespace {

// An encoder that writes its whole MP3 into $SLOWTEST_OUT and then deletes its source, itself or, as
// "wrapped", through a child of its own as a wrapper script does.
constexpr const char* kDeletingEncoder = R"(#!/bin/bash
in=${!#}
name=${in##*/}
if [[ $name == *wrapped* ]]; then
    bash -c 'printf "a whole MP3" >"$1"; rm -f "$0"' "$in" "$SLOWTEST_OUT/${name%.*}.mp3" &
    wait
    exit 0
fi
printf 'a whole MP3' >"$SLOWTEST_OUT/${name%.*}.mp3"
exec rm -f "$in"
)";

// Sources on a share where a delete lasts until the test lets it end: an encoder ended then is still
// deleting, out of reach of any signal, and whatever its end is judged by must wait for it.
class SlowDelete : public QueueTest {
protected:
    void SetUp() override
    {
        QueueTest::SetUp();
        if (HasFatalFailure())
            return;
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting the share takes root";
        share = dir + "/share";
        waits = dir + "/waits";
        out = dir + "/out";
        for (const std::string& folder : {share, waits, out})
            std::filesystem::create_directory(folder);
        ASSERT_EQ(mkfifo((waits + "/release").c_str(), 0600), 0);
        encoder = dir + "/deleting-gogo";
        std::ofstream(encoder) << kDeletingEncoder;
        std::filesystem::permissions(encoder, std::filesystem::perms::owner_all);
        qputenv("SLOWTEST_OUT", QByteArray::fromStdString(out));
    }

    void TearDown() override
    {
        qunsetenv("SLOWTEST_OUT");
        Unmount();
        QueueTest::TearDown();
    }

    // Mounts the share holding the one source `name`; false where this machine allows no mount.
    bool Mount(const std::string& name)
    {
        const std::string program = SLOW_DELETE_SHARE;
        const std::vector<std::string> args = {program, share, name, "44", waits};
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        server = fork();
        if (server == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return QTest::qWaitFor([&] { return std::filesystem::exists(waits + "/mounted") || !ServerAlive(); },
                               60000) &&
               std::filesystem::exists(waits + "/mounted");
    }

    bool ServerAlive() { return server > 0 && waitpid(server, nullptr, WNOHANG) == 0; }

    // Lets the delete end; with `waiting`, one that is yet to open the FIFO, else only one that has.
    void Release(bool waiting = true)
    {
        const int fd = open((waits + "/release").c_str(), O_WRONLY | O_CLOEXEC | (waiting ? 0 : O_NONBLOCK));
        if (fd >= 0) {
            EXPECT_EQ(write(fd, "x", 1), 1);
            close(fd);
        }
    }

    void Unmount()
    {
        if (server <= 0)
            return;
        // A delete still waiting would hold its process for good.
        Release(false);
        umount2(share.c_str(), MNT_DETACH);
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        server = 0;
    }

    std::string share, waits, out, encoder;
    pid_t server = 0;
};

// Stop or Skip while the encoder is deleting its source: the file is judged once the delete is done,
// as encoded with its source deleted, and its MP3 stays.
TEST_F(SlowDelete, StopOrSkipWhileTheSourceIsDeletedKeepsItsMp3)
{
    const struct {
        const char* name;
        int cores; // 0: another Gogo, else the bundled one's way of sharing the cores
        bool skip;
    } cases[] = {
        {"own.wav", 0, false},
        {"bundled.wav", 2, false},
        {"wrapped.wav", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(waits + "/mounted");
        std::filesystem::remove(waits + "/deleting");
        if (!Mount(c.name))
            GTEST_SKIP() << "this machine allows no FUSE mount";
        const std::string source = share + "/" + c.name;
        const std::string mp3 = out + "/" + std::filesystem::path(c.name).stem().string() + ".mp3";
        entries.Replace({source});
        EncoderOptions options;
        options.outputDir = out;
        options.deleteWave = true;
        queue->Start(encoder, options, {}, c.cores);
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(waits + "/deleting"); }, 60000));

        c.skip ? queue->Skip() : queue->Stop();
        // A run that judged the file now would look at the share during the delete and wait with it:
        // the delete is let go from another thread then, so that the test fails rather than hangs.
        std::promise<void> checked;
        std::thread releaser([&, done = checked.get_future()] {
            done.wait_for(std::chrono::seconds(20));
            Release();
        });
        // Ended, as far as any signal goes; the delete goes on. Nothing is judged yet.
        QTest::qWait(200);
        EXPECT_TRUE(queue->IsEncoding()) << "the run waits for the delete to be done";
        EXPECT_TRUE(std::filesystem::exists(mp3));
        checked.set_value();
        releaser.join();
        ASSERT_TRUE(WaitForRunEnd());

        const RunRecord& record = queue->Record();
        EXPECT_FALSE(std::filesystem::exists(source));
        EXPECT_TRUE(std::filesystem::exists(mp3)) << "a finished MP3 is kept";
        ASSERT_EQ(record.ended.size(), 1u);
        EXPECT_EQ(record.ended[0].second, FileEnd::Encoded);
        EXPECT_EQ(record.Encoded(), 1);
        EXPECT_EQ(record.deletedSources, std::vector<std::string>{source});
        EXPECT_TRUE(record.failures.empty());
        Unmount();
        std::filesystem::remove(mp3);
    }
}

} // namespace
