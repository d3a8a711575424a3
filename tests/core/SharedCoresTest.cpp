// A run that shares the cores among several encoders at once: the threads each file gets, and the
// run's promises with a stand-in bundled encoder and with the real one.
#include "QueueFixture.h"

#include "core/EncoderCores.h"
#include "core/SharedCores.h"
#include "platform/PrivateRuntimeDir.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>

namespace {

using namespace queuefixture;

// A run of files of made lengths on `cores`, each file taking as much audio a second as the cores it
// holds (a core encodes a second of audio a second), the cores shared as the queue shares them: at
// each file's end the running files first, earliest first, then new files in list order, and the
// running ones again once no file waits.
struct Simulated {
    std::vector<int> startedOn; // the cores each file started on
    std::vector<int> endOrder;  // the files in the order they ended
    std::vector<double> ends;   // when each ended
};

Simulated Simulate(const std::vector<double>& seconds, int cores)
{
    Simulated run;
    const size_t count = seconds.size();
    run.startedOn.assign(count, 0);
    run.ends.assign(count, -1);
    std::vector<double> left = seconds;
    std::vector<int> held(count, 0);
    std::vector<size_t> running;
    size_t next = 0;
    double now = 0;
    // The cores no file holds, shared among the running files earliest first.
    const auto share = [&] {
        std::vector<FileCores> files;
        int busy = 0;
        for (size_t i : running) {
            files.push_back({held[i], RunningCores(seconds[i], run.startedOn[i], int(count - next), cores)});
            busy += held[i];
        }
        const std::vector<int> shares = ShareInListOrder(files, cores - busy);
        for (size_t k = 0; k < running.size(); ++k) {
            held[running[k]] += shares[k];
            busy += shares[k];
        }
        return busy;
    };
    for (;;) {
        // As the queue does: before each start the running files first, and once none waits.
        for (int busy = share(); next < count; busy = share()) {
            const int starting =
                StartingCores(seconds[next], int(count - next), cores - busy, !running.empty(), cores);
            if (starting == 0)
                break;
            held[next] = starting;
            run.startedOn[next] = held[next];
            running.push_back(next++);
        }
        if (running.empty())
            return run;
        // The next to end.
        size_t first = 0;
        for (size_t k = 1; k < running.size(); ++k) {
            if (left[running[k]] / held[running[k]] < left[running[first]] / held[running[first]])
                first = k;
        }
        const double step = left[running[first]] / held[running[first]];
        now += step;
        for (size_t i : running)
            left[i] -= step * held[i];
        const size_t ended = running[first];
        run.endOrder.push_back(int(ended));
        run.ends[ended] = now;
        held[ended] = 0;
        running.erase(running.begin() + std::ptrdiff_t(first));
    }
}

struct ScheduleCase {
    const char* name;
    std::vector<double> seconds;
    int cores;
    std::vector<int> startedOn; // of the first files, then 0 for those that start later
    bool inListOrder;           // the files end in list order
};

class Schedules : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedules, CoresGoToTheFirstUnfinishedFilesFirst)
{
    const ScheduleCase& c = GetParam();
    std::vector<int> startedAtOnce;
    const Simulated run = Simulate(c.seconds, c.cores);
    // The cores each started on, for those that started at the run's start.
    int busy = 0;
    for (size_t i = 0; i < c.seconds.size() && busy < c.cores; ++i) {
        startedAtOnce.push_back(run.startedOn[i]);
        busy += run.startedOn[i];
    }
    startedAtOnce.resize(c.startedOn.size(), 0);
    EXPECT_EQ(startedAtOnce, c.startedOn);
    std::vector<int> listOrder(c.seconds.size());
    std::iota(listOrder.begin(), listOrder.end(), 0);
    if (c.inListOrder) {
        EXPECT_EQ(run.endOrder, listOrder);
    }
    // No core idles while a file could use it: the run ends when its work is spread over the cores,
    // unless a file too short to cut ends it.
    double total = 0, longest = 0;
    for (size_t i = 0; i < c.seconds.size(); ++i) {
        total += c.seconds[i];
        longest = std::max(longest, c.seconds[i] / RunningCores(c.seconds[i], run.startedOn[i], 0, c.cores));
    }
    EXPECT_LE(*std::max_element(run.ends.begin(), run.ends.end()), std::max(total / c.cores, longest) * 1.25);
}

INSTANTIATE_TEST_SUITE_P(
    SharedCores, Schedules,
    ::testing::Values(
        // A long file can use every core: one after another, each on all of them.
        ScheduleCase{"LongFiles15Cores", std::vector<double>(8, 1200), 15, {15, 0}, true},
        ScheduleCase{"LongFiles2Cores", std::vector<double>(8, 1200), 2, {2, 0}, true},
        // Clips cannot be cut: side by side, one core each.
        ScheduleCase{"Clips15Cores", std::vector<double>(40, 5), 15, std::vector<int>(15, 1), false},
        ScheduleCase{"Clips2Cores", std::vector<double>(10, 5), 2, {1, 1, 0}, false},
        // Minute-long files: side by side, one core each, which costs no join.
        ScheduleCase{"Minutes15Cores", std::vector<double>(20, 60), 15, std::vector<int>(15, 1), false},
        ScheduleCase{"Minutes2Cores", std::vector<double>(20, 60), 2, {1, 1, 0}, false},
        // An album of 2 to 4.6 minute songs: every song at once, one core each; those that end first
        // give theirs to the earliest still running.
        ScheduleCase{"Album15Cores",
                     {150, 276, 240, 200, 260, 190, 230, 180, 210, 250, 160, 170, 220, 185, 195},
                     15,
                     std::vector<int>(15, 1),
                     false},
        // Songs of three to five minutes, fewer than the cores: one core each, the five-minute one
        // is long and cut.
        ScheduleCase{"Songs15Cores",
                     {180, 300, 240, 200, 260, 190, 230, 280, 210, 250},
                     15,
                     {1, 8, 1, 1, 1, 1, 1, 1, 0},
                     false},
        ScheduleCase{"Album2Cores", {180, 290, 240, 200}, 2, {1, 1, 0}, true},
        // Long files among many: still one after another, each on all the cores.
        ScheduleCase{"ManyLongFiles", std::vector<double>(30, 1200), 15, {15, 0}, true},
        // A long file first holds every core; the clips or songs after it wait rather than slow it.
        ScheduleCase{"LongThenClips", {1200, 5, 5, 5}, 15, {15, 0}, true},
        ScheduleCase{"LongThenSongs", {1200, 1200, 180, 240}, 15, {15, 0}, true},
        // Songs first, on one core each: a long file after them takes the rest at once, not later.
        ScheduleCase{"SongsThenLong", {180, 200, 1200, 240}, 15, {1, 1, 13, 0}, false}),
    [](const ::testing::TestParamInfo<ScheduleCase>& param) { return std::string(param.param.name); });

TEST(SharedCores, AFileCanUseACoreForEachOfItsLongestSegments)
{
    EXPECT_EQ(CoresForLength(0, 15), 1) << "unknown length";
    EXPECT_EQ(CoresForLength(5, 15), 1);
    EXPECT_EQ(CoresForLength(40, 15), 1);
    EXPECT_EQ(CoresForLength(60, 15), 2);
    EXPECT_EQ(CoresForLength(300, 15), 8);
    EXPECT_EQ(CoresForLength(1200, 15), 15);
    EXPECT_EQ(CoresForLength(1200, 2), 2);
}

TEST(SharedCores, LongFilesStartCutShorterOnesSideBySide)
{
    EXPECT_EQ(StartingCores(1200, 8, 15, false, 15), 15);
    EXPECT_EQ(StartingCores(1200, 100, 15, false, 15), 15) << "long: cut however many wait";
    EXPECT_EQ(StartingCores(300, 8, 15, true, 15), 8) << "five minutes is long";
    EXPECT_EQ(StartingCores(290, 8, 15, false, 15), 1) << "shorter: one core, whatever is free";
    EXPECT_EQ(StartingCores(60, 20, 15, false, 15), 1);
    EXPECT_EQ(StartingCores(290, 1, 15, false, 15), 1) << "alone too: it is given the rest as it runs";
    EXPECT_EQ(StartingCores(60, 3, 1, true, 15), 1);
    EXPECT_EQ(StartingCores(5, 20, 1, true, 15), 1) << "a clip starts on the core there is";
    EXPECT_EQ(StartingCores(1200, 8, 1, true, 15), 0) << "a long one waits for a second core";
    EXPECT_EQ(StartingCores(1200, 8, 2, true, 15), 2);
    EXPECT_EQ(StartingCores(1200, 8, 1, false, 1), 1) << "one core in all";
    EXPECT_EQ(StartingCores(1200, 8, 0, true, 15), 0);
    EXPECT_EQ(StartingCores(60, 8, 0, true, 15), 0);
}

TEST(SharedCores, ARunningFileTakesMoreOnlyOnceNoFileWaitsUnlessItIsLong)
{
    EXPECT_EQ(RunningCores(240, 1, 3, 15), 1) << "a freed core starts a waiting file";
    EXPECT_EQ(RunningCores(240, 1, 0, 15), 6) << "none waits: what its length can use";
    EXPECT_EQ(RunningCores(1200, 3, 5, 15), 15) << "a long one whatever waits";
    EXPECT_EQ(RunningCores(1200, 15, 5, 15), 15);
    EXPECT_EQ(RunningCores(1200, 1, 0, 1), 1);
    EXPECT_EQ(RunningCores(20, 1, 0, 15), 1) << "too short to cut";
}

TEST(SharedCores, FreeCoresGoEarliestFirst)
{
    EXPECT_EQ(ShareInListOrder({{2, 4}, {1, 8}, {1, 1}}, 5), (std::vector<int>{2, 3, 0}));
    EXPECT_EQ(ShareInListOrder({{4, 4}, {1, 8}}, 3), (std::vector<int>{0, 3}))
        << "the first has what it can use";
    EXPECT_EQ(ShareInListOrder({{5, 4}, {1, 2}}, 1), (std::vector<int>{0, 1})) << "never less than nothing";
    EXPECT_EQ(ShareInListOrder({{1, 4}}, 0), (std::vector<int>{0}));
}

// The FIFO of further cores tells the run when cores wait in it, once each time: a core the encoder
// put back, or cores it left undrawn; taking them back watches it again.
TEST(EncoderCores, TellsOfCoresWaitingOnceUntilTakenBack)
{
    const std::shared_ptr<PrivateRuntimeDir> dir = PrivateRuntimeDir::Create("tarnwick-test-cores-");
    ASSERT_TRUE(dir);
    const auto cores = EncoderCores::Create(dir, "1");
    ASSERT_TRUE(cores);
    int told = 0;
    cores->TellReturned([&] { ++told; }, 0);
    cores->Give(2);
    // As an encoder opens what it was handed, and draws what it was given.
    const std::string handed = "/proc/self/fd/" + std::to_string(cores->ChildDescriptor());
    const int encoder = open(handed.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(encoder, 0);
    const auto closeIt = qScopeGuard([encoder] { close(encoder); });
    char core[2] = {};
    ASSERT_EQ(read(encoder, core, 2), 2);
    const auto putBack = [&] { ASSERT_EQ(write(encoder, core, 1), 1); };

    putBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 5000)) << "a core put back";
    putBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1) << "not again before it is taken back";
    EXPECT_EQ(cores->TakeBack(), 2);
    putBack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 2; }, 5000)) << "watched again";
    EXPECT_EQ(cores->TakeBack(), 1);
    cores->Give(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 3; }, 5000)) << "left undrawn";
    EXPECT_EQ(cores->TakeBack(), 1);
    cores->StopTelling();
    putBack();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 3) << "its encoder ended";
}

// Launches of a run, with the threads each was given.
int ThreadsOf(const Launch& launch)
{
    if (launch.args.size() < 2 || launch.args[0] != "--threads")
        return 0;
    return std::stoi(launch.args[1]);
}

// The options after the threads and the FIFO of further cores.
std::vector<std::string> OptionsOf(const Launch& launch)
{
    size_t first = launch.args.size() >= 2 && launch.args[0] == "--threads" ? 2 : 0;
    if (first + 1 < launch.args.size() && launch.args[first] == "--core-pool")
        first += 2;
    return {launch.args.begin() + std::ptrdiff_t(first), launch.args.end()};
}

class SharedRun : public QueueTest {
protected:
    void StartShared(int cores, const EncoderOptions& options = {})
    {
        queue->Start(kStandIn, options, {}, cores);
    }

    // Stand-ins started at once may log in either order: each found by its file.
    Launch LaunchOf(const std::string& name) const
    {
        for (const Launch& launch : Launches()) {
            if (launch.args.back() == Entry(name))
                return launch;
        }
        return {};
    }

    // Lets a drawing stand-in (held by $STANDIN_HOLD) go once it has drawn `count` cores and its FIFO
    // holds no more: it has drawn all it was given, however slow the machine. False until then.
    bool ReleaseOnceDrawn(const std::string& name, size_t count) const
    {
        const Launch launch = LaunchOf(name);
        const auto pool = std::find(launch.args.begin(), launch.args.end(), "--core-pool");
        if (launch.drew.size() < count || pool == launch.args.end() || pool + 1 == launch.args.end())
            return false;
        // The FIFO as the stand-in reaches it, which may be by one of its own descriptors.
        std::string fifo = *(pool + 1);
        if (fifo.starts_with("/proc/self/"))
            fifo.replace(0, 10, "/proc/" + std::to_string(launch.pid));
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int waiting = -1;
        if (fd >= 0) {
            ioctl(fd, FIONREAD, &waiting);
            close(fd);
        }
        if (waiting != 0)
            return false;
        StandInLog::Release(Entry(name));
        return true;
    }

    // A file of `seconds` of CD audio by size, which is what it weighs in the run.
    void AddSized(const std::string& name, double seconds)
    {
        std::ofstream(Entry(name)) << std::string(size_t(seconds * 176400), 'x');
        entries.Append(Entry(name));
    }
};

TEST_F(SharedRun, FilesStartInListOrderSideBySideWithinTheCores)
{
    constexpr int cores = 3;
    const std::vector<double> lengths = {1, 1, 4, 1, 1, 1, 2, 1};
    std::vector<std::string> paths;
    for (size_t i = 0; i < lengths.size(); ++i) {
        AddSized("file-" + std::to_string(i) + ".wav", lengths[i]);
        paths.push_back(entries.At(int(i)));
    }
    EncoderOptions options;
    options.bitRate = 128;
    int mostAtOnce = 0;
    QObject::connect(queue.get(), &EncodeQueue::FilesAtOnce, queue.get(),
                     [&](int count) { mostAtOnce = std::max(mostAtOnce, count); });
    StartShared(cores, options);
    ASSERT_TRUE(WaitForRunEnd());

    // Started at once, two stand-ins may log their start in either order: process ids tell the order
    // the queue started them in. They grow as processes start but wrap at pid_max, which a busy
    // machine passes within minutes: ids past a wrap come after the others.
    std::vector<Launch> launches = Launches();
    ASSERT_FALSE(launches.empty());
    long pidMax = 32768;
    std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
    const auto [low, high] = std::minmax_element(
        launches.begin(), launches.end(), [](const Launch& a, const Launch& b) { return a.pid < b.pid; });
    const bool wrapped = high->pid - low->pid > pidMax / 2;
    const auto startOrder = [&](const Launch& launch) {
        return wrapped && launch.pid < pidMax / 2 ? launch.pid + pidMax : long(launch.pid);
    };
    std::sort(launches.begin(), launches.end(),
              [&](const Launch& a, const Launch& b) { return startOrder(a) < startOrder(b); });
    ASSERT_EQ(launches.size(), paths.size());
    for (size_t i = 0; i < launches.size(); ++i) {
        EXPECT_EQ(launches[i].args.back(), paths[i]) << "in list order";
        const int threads = ThreadsOf(launches[i]);
        EXPECT_GE(threads, 1) << i;
        EXPECT_EQ(OptionsOf(launches[i]), (std::vector<std::string>{"-b", "128", paths[i]}));
    }
    EXPECT_LE(QueueProbe::Ledger(*queue).Peak(), cores);
    EXPECT_GT(mostAtOnce, 1) << "some ran at once";
    // What was shown moved on in list order only.
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].index, 0);
    for (size_t i = 1; i < started.size(); ++i)
        EXPECT_GT(started[i].index, started[i - 1].index);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
    EXPECT_EQ(queue->EncodedCount(), int(paths.size()));
}

// A file that can use every core starts on one and is given the others to draw at once.
TEST_F(SharedRun, AFileStartsOnOneThreadAndDrawsTheOtherCoresItCanUse)
{
    qputenv("STANDIN_HOLD", "1");
    const auto drawUntilReleased = qScopeGuard([] { qunsetenv("STANDIN_HOLD"); });
    AddSized("draw-alone.wav", 600);
    StartShared(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReleaseOnceDrawn("draw-alone.wav", 3); }, 60000));
    ASSERT_TRUE(WaitForRunEnd());
    const Launch launch = LaunchOf("draw-alone.wav");
    EXPECT_EQ(ThreadsOf(launch), 1);
    EXPECT_EQ(launch.drew.size(), 3u);
    EXPECT_EQ(launch.gave.size(), 3u);
    EXPECT_EQ(QueueProbe::Ledger(*queue).Peak(), 4);
}

// A long first file holds every core: the short ones after it wait until it ends.
TEST_F(SharedRun, ALaterFileStartsOnlyOnCoresTheFirstCannotUse)
{
    qputenv("STANDIN_HOLD", "1");
    const auto drawUntilReleased = qScopeGuard([] { qunsetenv("STANDIN_HOLD"); });
    AddSized("draw-long.wav", 600);
    AddSized("one.wav", 1);
    AddSized("two.wav", 1);
    StartShared(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-long.wav").drew.size() == 2; }, 60000));
    DeliverPostedEvents();
    EXPECT_EQ(Launches().size(), 1u) << "no core is left for another file";
    EXPECT_EQ(QueueProbe::RunningCount(*queue), 1);
    for (const char* name : {"draw-long.wav", "one.wav", "two.wav"})
        StandInLog::Release(Entry(name));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Launches().size(), 3u);
    EXPECT_LE(QueueProbe::Ledger(*queue).Peak(), 3);
}

// A core the first file frees goes to the earliest file still running that can use it, not to a new
// file.
TEST_F(SharedRun, AFreedCoreGoesToTheEarliestFileThatCanUseIt)
{
    // The drawing stand-in draws until the test's word, however late the freed core comes.
    qputenv("STANDIN_HOLD", "1");
    const auto drawUntilReleased = qScopeGuard([] { qunsetenv("STANDIN_HOLD"); });
    AddSized("stall-1.wav", 1);
    AddSized("draw-2.wav", 600);
    AddSized("three.wav", 1);
    StartShared(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-2.wav").drew.size() == 2; }, 60000))
        << "it started on the three cores the first could not use";
    const pid_t stalled = LaunchOf("stall-1.wav").pid;
    kill(stalled, SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-2.wav").drew.size() == 3; }, 60000))
        << "the first one's core";
    EXPECT_EQ(Launches().size(), 2u) << "no core was left for the third";
    StandInLog::Release(Entry("draw-2.wav"));
    StandInLog::Release(Entry("three.wav"));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Launches().size(), 3u);
    EXPECT_LE(QueueProbe::Ledger(*queue).Peak(), 4);
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_EQ(ended[0].size(), 1u);
    EXPECT_EQ(ended[0][0].path, Entry("stall-1.wav"));
    EXPECT_EQ(queue->EncodedCount(), 2);
}

// Songs side by side: while a file waits, a freed core starts it rather than going to a running
// song; once none waits, freed cores go to the songs still running.
TEST_F(SharedRun, SongsRunSideBySideAndTakeFreedCoresOnlyOnceNoneWaits)
{
    qputenv("STANDIN_HOLD", "1");
    const auto drawUntilReleased = qScopeGuard([] { qunsetenv("STANDIN_HOLD"); });
    AddSized("stall-1.wav", 120);
    AddSized("draw-2.wav", 120);
    AddSized("draw-3.wav", 120);
    StartShared(2);
    ASSERT_TRUE(WaitForLaunches(2));
    EXPECT_EQ(ThreadsOf(LaunchOf("draw-2.wav")), 1);
    kill(LaunchOf("stall-1.wav").pid, SIGTERM);
    ASSERT_TRUE(WaitForLaunches(3)) << "the waiting song starts on the freed core";
    EXPECT_EQ(ThreadsOf(LaunchOf("draw-3.wav")), 1);
    EXPECT_TRUE(LaunchOf("draw-2.wav").drew.empty()) << "not given to the running song";
    StandInLog::Release(Entry("draw-3.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-2.wav").drew.size() == 1; }, 60000))
        << "none waits: the freed core goes to the song still running";
    StandInLog::Release(Entry("draw-2.wav"));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_LE(QueueProbe::Ledger(*queue).Peak(), 2);
    EXPECT_EQ(queue->EncodedCount(), 2);
}

// The cores an encoder gave back as it ended stay with the run: the next encoder, reusing its FIFO,
// gets only what it is given.
TEST_F(SharedRun, CoresGivenBackAtTheEndGoNoFurtherThanTheRunGivesThem)
{
    qputenv("STANDIN_HOLD", "1");
    const auto drawUntilReleased = qScopeGuard([] { qunsetenv("STANDIN_HOLD"); });
    AddSized("draw-1.wav", 600);
    StartShared(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-1.wav").drew.size() == 2; }, 60000));
    AddSized("draw-2.wav", 600);
    StandInLog::Release(Entry("draw-1.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReleaseOnceDrawn("draw-2.wav", 2); }, 60000));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(LaunchOf("draw-2.wav").drew.size(), 2u) << "what the first gave back was not given twice";
    EXPECT_LE(QueueProbe::Ledger(*queue).Peak(), 3);
    EXPECT_EQ(queue->EncodedCount(), 2);
}

// Long files one after another, each on every core: Stop two thirds into the run keeps the two files
// a run of one file at a time would have finished by then.
TEST_F(SharedRun, LongFilesEndInListOrderAndStopKeepsThoseFinished)
{
    qputenv("STANDIN_HOLD", "1");
    const auto drawUntilReleased = qScopeGuard([] { qunsetenv("STANDIN_HOLD"); });
    for (const char* name : {"draw-1.wav", "draw-2.wav", "draw-3.wav"})
        AddSized(name, 1200);
    int mostAtOnce = 0;
    int endedCount = 0;
    QObject::connect(queue.get(), &EncodeQueue::FilesAtOnce, queue.get(),
                     [&](int count) { mostAtOnce = std::max(mostAtOnce, count); });
    QObject::connect(queue.get(), &EncodeQueue::FileEnded, queue.get(), [&](const std::string&, FileEnd) {
        if (++endedCount == 2)
            queue->Stop();
    });
    StartShared(3);
    // Each is let go once it has drawn all it was given; the third is stopped.
    std::set<std::string> released;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const char* name : {"draw-1.wav", "draw-2.wav"}) {
                if (!released.count(name) && ReleaseOnceDrawn(name, 2))
                    released.insert(name);
            }
            return !queue->IsEncoding();
        },
        60000));
    EXPECT_EQ(mostAtOnce, 1) << "each had every core to itself";
    EXPECT_EQ(LaunchOf("draw-1.wav").drew.size(), 2u);
    EXPECT_EQ(LaunchOf("draw-2.wav").drew.size(), 2u);
    const RunRecord& record = queue->Record();
    ASSERT_GE(record.ended.size(), 2u);
    EXPECT_EQ(record.ended[0], std::make_pair(Entry("draw-1.wav"), FileEnd::Encoded));
    EXPECT_EQ(record.ended[1], std::make_pair(Entry("draw-2.wav"), FileEnd::Encoded));
    EXPECT_EQ(record.Encoded(), 2);
    // "File N of M" followed the first unfinished file.
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(started[0], (Started{0, 3, Entry("draw-1.wav")}));
    EXPECT_EQ(started[1], (Started{1, 3, Entry("draw-2.wav")}));
}

TEST_F(SharedRun, SkipEndsOnlyTheFileShownAndStopEndsThemAll)
{
    AddEntries({"hang-1.wav", "hang-2.wav", "hang-3.wav", "four.wav"});
    StartShared(3);
    ASSERT_TRUE(WaitForLaunches(3));
    ASSERT_EQ(Launches().size(), 3u) << "three cores, three files";
    const std::vector<Launch> launches = {LaunchOf("hang-1.wav"), LaunchOf("hang-2.wav"),
                                          LaunchOf("hang-3.wav")};

    queue->Skip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(launches[0].pid); }, 60000));
    // The freed core goes to the next file; the shown one is now the second.
    ASSERT_TRUE(WaitForLaunches(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 2; }, 60000));
    EXPECT_EQ(started[1], (Started{1, 4, Entry("hang-2.wav")}));
    EXPECT_TRUE(Alive(launches[1].pid));
    EXPECT_TRUE(Alive(launches[2].pid));

    queue->Stop();
    ASSERT_TRUE(WaitForRunEnd());
    for (const Launch& launch : {launches[1], launches[2]})
        EXPECT_FALSE(Alive(launch.pid)) << "the run ends once its encoders have";
    EXPECT_EQ(Launches().size(), 4u) << "nothing starts after Stop";
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty()) << "neither the skipped nor the stopped file is a failure";
}

TEST_F(SharedRun, FailuresAreReportedInListOrderWhicheverEndedFirst)
{
    AddEntries({"hang-1.wav", "fail-2.wav", "three.wav"});
    int endedFiles = 0;
    QObject::connect(queue.get(), &EncodeQueue::FileEnded, queue.get(),
                     [&](const std::string&, FileEnd) { ++endedFiles; });
    StartShared(3);
    ASSERT_TRUE(WaitForLaunches(3));
    // The second fails at once, the third succeeds; then the first dies of a signal nobody sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LaunchOf("fail-2.wav").end >= 0 && LaunchOf("three.wav").end >= 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return endedFiles == 2; }, 60000))
        << "the queue heard of both ends before the first file's";
    kill(LaunchOf("hang-1.wav").pid, SIGTERM);
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_EQ(ended[0].size(), 2u);
    EXPECT_EQ(ended[0][0].path, Entry("hang-1.wav"));
    EXPECT_EQ(ended[0][0].termSignal, SIGTERM);
    EXPECT_EQ(ended[0][1].path, Entry("fail-2.wav"));
    EXPECT_EQ(ended[0][1].exitStatus, 3);
    EXPECT_EQ(ended[0][1].commandLine, Entry("fail-2.wav")) << "the report gives the user's command line";
}

TEST_F(SharedRun, AHeldRunStartsNothingUntilLetGo)
{
    AddEntries({"one.wav", "two.wav", "three.wav", "four.wav", "five.wav"});
    int endedFiles = 0;
    QObject::connect(queue.get(), &EncodeQueue::FileEnded, queue.get(),
                     [&](const std::string&, FileEnd) { ++endedFiles; });
    StartShared(2);
    queue->Hold(true);
    // Both have ended and the queue has heard so: a run not held would have started the next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endedFiles == 2; }, 60000));
    DeliverPostedEvents();
    EXPECT_EQ(Launches().size(), 2u);
    EXPECT_TRUE(queue->IsEncoding()) << "a held run does not end";
    queue->Hold(false);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Launches().size(), 5u);
    EXPECT_EQ(queue->EncodedCount(), 5);
}

// With a chosen encoder the run stays one at a time, with the options alone.
TEST_F(SharedRun, AChosenEncoderRunsOneAtATimeWithoutThreads)
{
    AddEntries({"one.wav", "two.wav", "three.wav"});
    Start();
    ASSERT_TRUE(WaitForRunEnd());
    ExpectEachOnceInOrder(Launches(), {Entry("one.wav"), Entry("two.wav"), Entry("three.wav")});
}

// Something music-like, different for every seed, 44.1 kHz stereo.
void WriteMusic(const std::string& path, double seconds, unsigned seed)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    const auto frames = sf_count_t(seconds * info.samplerate);
    std::vector<short> samples(size_t(frames) * 2);
    unsigned noise = seed;
    for (sf_count_t i = 0; i < frames; ++i) {
        const double t = double(i) / info.samplerate;
        for (int c = 0; c < 2; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double tone = 0.3 * std::sin(2 * M_PI * (220.0 + 30 * seed + 110 * c) * t) *
                                (0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t));
            samples[size_t(2 * i + c)] =
                short(32767 * (tone + (double(noise >> 8) / (1u << 24) - 0.5) * 0.1));
        }
    }
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Real encodes, short and long files side by side on every core, each MP3 the file the encoder
// makes of it alone.
TEST_F(SharedRun, EachMp3IsTheOneItsFileMakesAlone)
{
    const std::vector<std::pair<std::string, double>> files = {{"short-1.wav", 1.5},
                                                               {"long-2.wav", 45},
                                                               {"short-3.wav", 2.5},
                                                               {"short-4.wav", 0.5},
                                                               {"long-5.wav", 30}};
    for (size_t i = 0; i < files.size(); ++i) {
        WriteMusic(Entry(files[i].first), files[i].second, unsigned(i));
        entries.Append(Entry(files[i].first));
    }
    std::filesystem::create_directory(dir + "/run");
    std::filesystem::create_directory(dir + "/alone");
    EncoderOptions options;
    options.bitRate = 128;
    options.outputDir = dir + "/run";
    queue->Start(GOGO_PATH, options, {}, std::max(2, UsableCores()));
    ASSERT_TRUE(WaitForRunEnd(120000));
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());

    for (const auto& [name, seconds] : files) {
        pid_t pid = 0;
        ASSERT_EQ(ThePlatform().Launch(GOGO_PATH, {"-b", "128", "-o", dir + "/alone", Entry(name)}, &pid), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kill(pid, 0) != 0; }, 60000));
        const std::string mp3 = std::filesystem::path(name).stem().string() + ".mp3";
        const std::string alone = Contents(dir + "/alone/" + mp3);
        ASSERT_GT(alone.size(), 1000u) << name;
        EXPECT_TRUE(Contents(dir + "/run/" + mp3) == alone) << name << " differs from its encode alone";
    }
}

// Encoders side by side in one folder: one that starts sweeps away what killed runs left behind,
// never the MP3 another is just putting in place.
TEST_F(SharedRun, AnotherEncodersSweepNeverTakesAPendingMp3)
{
    WriteMusic(Entry("clip.wav"), 0.5, 1);
    std::filesystem::create_directory(dir + "/out");
    // ASan wants to be the first library loaded; this one only wraps rename().
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    qputenv("LD_PRELOAD", SWEEP_AT_RENAME);
    qputenv("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    pid_t pid = 0;
    const int launched = ThePlatform().Launch(GOGO_PATH, {"-o", dir + "/out", Entry("clip.wav")}, &pid);
    qunsetenv("LD_PRELOAD");
    if (asan.isEmpty())
        qunsetenv("ASAN_OPTIONS");
    else
        qputenv("ASAN_OPTIONS", asan);
    ASSERT_EQ(launched, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kill(pid, 0) != 0; }, 30000));
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/clip.mp3"));
    for (const auto& file : std::filesystem::directory_iterator(dir + "/out"))
        EXPECT_EQ(file.path().filename(), "clip.mp3") << "nothing else is left";
}

} // namespace
