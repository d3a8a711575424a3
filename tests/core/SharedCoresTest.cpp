// A run that shares the cores among several encoders at once: the threads each file gets, and the
// run's promises with a stand-in bundled encoder and with the real one.
#include "QueueFixture.h"

#include "core/SharedCores.h"

#include <QScopeGuard>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

namespace {

using namespace queuefixture;

struct ThreadsCase {
    const char* name;
    double next;
    double waiting;
    std::vector<RunningShare> running;
    int cores;
    int threads;
};

class ThreadsForNextCases : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsForNextCases, GivesEnoughToEndWithTheRunAndNeverMoreThanTheCores)
{
    const ThreadsCase& c = GetParam();
    EXPECT_EQ(ThreadsForNext(c.next, c.waiting, c.running, c.cores), c.threads);
}

TEST(SharedCores, WhatAFileWantsIsItsPartOfWhatIsLeft)
{
    EXPECT_EQ(ThreadsWanted(0.05, 0.25, {}, 15), 3);
    // What the running encoders still have to do counts as well.
    EXPECT_EQ(ThreadsWanted(0.05, 0.05, {{0.05, 2}, {0.05, 2}}, 15), 5);
    EXPECT_EQ(ThreadsWanted(0.9, 1, {}, 4), 4) << "never more than the cores";
}

INSTANTIATE_TEST_SUITE_P(
    SharedCores, ThreadsForNextCases,
    ::testing::Values(
        ThreadsCase{"OneFileTakesEveryCore", 1, 1, {}, 15, 15},
        ThreadsCase{"ManyEqualFilesTakeOneEach", 0.05, 1, {}, 15, 1},
        ThreadsCase{"TheLastFewShareTheCores", 0.05, 0.25, {}, 15, 3},
        ThreadsCase{"ALongFileAmongShortOnesTakesMore", 0.4, 1, {}, 4, 2},
        ThreadsCase{"NoCoreFreeWaits", 0.05, 0.25, {{0.01, 10}, {0.01, 5}}, 15, 0},
        // It should have 3; one is free and the others end in a moment: waiting is sooner.
        ThreadsCase{"WaitsForCoresAboutToBeFree", 0.05, 0.05, {{0.0001, 1}, {0.0001, 1}, {0.0001, 1}}, 4, 0},
        // The others are far from their end: it starts now on the core there is.
        ThreadsCase{"StartsOnWhatIsFreeWhenTheOthersAreFarFromTheirEnd", 0.05, 0.05, {{1, 1}, {1, 1}}, 3, 1},
        ThreadsCase{"AFileOfNoLengthStillGetsAThread", 0, 0, {}, 4, 1}),
    [](const ::testing::TestParamInfo<ThreadsCase>& param) { return std::string(param.param.name); });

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

// The cores the run's encoders held at `time`: the threads they were started with, and the further
// cores they had drawn and not given back.
int CoresInUse(const std::vector<Launch>& launches, double time)
{
    int inUse = 0;
    for (const Launch& launch : launches) {
        if (launch.start > time || (launch.end >= 0 && launch.end <= time))
            continue;
        inUse += ThreadsOf(launch);
        inUse +=
            int(std::count_if(launch.drew.begin(), launch.drew.end(), [&](double t) { return t <= time; }));
        inUse -=
            int(std::count_if(launch.gave.begin(), launch.gave.end(), [&](double t) { return t <= time; }));
    }
    return inUse;
}

// At every moment an encoder started or drew a core.
void ExpectWithinCores(const std::vector<Launch>& launches, int cores)
{
    for (const Launch& launch : launches) {
        std::vector<double> moments = launch.drew;
        moments.push_back(launch.start);
        for (const double moment : moments)
            EXPECT_LE(CoresInUse(launches, moment), cores) << "at " << std::fixed << moment;
    }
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
    StartShared(cores, options);
    ASSERT_TRUE(WaitForRunEnd());

    // Started at once, two stand-ins may log their start in either order: process ids tell the order
    // the queue started them in.
    std::vector<Launch> launches = Launches();
    std::sort(launches.begin(), launches.end(),
              [](const Launch& a, const Launch& b) { return a.pid < b.pid; });
    ASSERT_EQ(launches.size(), paths.size());
    bool sideBySide = false;
    for (size_t i = 0; i < launches.size(); ++i) {
        EXPECT_EQ(launches[i].args.back(), paths[i]) << "in list order";
        const int threads = ThreadsOf(launches[i]);
        EXPECT_GE(threads, 1) << i;
        EXPECT_EQ(OptionsOf(launches[i]), (std::vector<std::string>{"-b", "128", paths[i]}));
        sideBySide |= CoresInUse(launches, launches[i].start) > ThreadsOf(launches[i]);
    }
    ExpectWithinCores(launches, cores);
    EXPECT_TRUE(sideBySide) << "some ran at once";
    // What was shown moved on in list order only.
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].index, 0);
    for (size_t i = 1; i < started.size(); ++i)
        EXPECT_GT(started[i].index, started[i - 1].index);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].empty());
    EXPECT_EQ(queue->EncodedCount(), int(paths.size()));
}

// A file that should have every core starts on one and is given the others to draw at once.
TEST_F(SharedRun, AFileStartsOnOneThreadAndDrawsTheOtherCoresItShouldHave)
{
    AddEntries({"draw-alone.wav"});
    StartShared(4);
    ASSERT_TRUE(WaitForRunEnd());
    const Launch launch = LaunchOf("draw-alone.wav");
    EXPECT_EQ(ThreadsOf(launch), 1);
    ASSERT_EQ(launch.drew.size(), 3u);
    EXPECT_LT(launch.drew.back() - launch.start, 0.5) << "at once";
    EXPECT_EQ(launch.gave.size(), 3u);
}

// While files wait for every free core, even a long one starts on one core alone, which costs no
// join; the cores the short ones free then go to it.
TEST_F(SharedRun, WhileFilesWaitForEveryFreeCoreEachStartsOnOne)
{
    qputenv("STANDIN_DRAW", "1");
    const auto drawForASecond = qScopeGuard([] { qunsetenv("STANDIN_DRAW"); });
    AddSized("draw-long.wav", 8);
    AddSized("one.wav", 1);
    AddSized("two.wav", 1);
    StartShared(3);
    ASSERT_TRUE(WaitForRunEnd());
    const Launch longFile = LaunchOf("draw-long.wav");
    ASSERT_EQ(longFile.drew.size(), 2u);
    EXPECT_GE(longFile.drew.front(), std::min(LaunchOf("one.wav").end, LaunchOf("two.wav").end))
        << "no core of its own before a short one ended";
    ExpectWithinCores(Launches(), 3);
}

// Once every file has started, the cores the ended ones free go to those still running; a file
// added then gets only what they have not drawn.
TEST_F(SharedRun, FreedCoresGoToTheFilesStillRunningAndAnAddedOneGetsOnlyTheRest)
{
    constexpr int cores = 4;
    AddEntries({"draw-one.wav", "stall-two.wav", "three.wav", "four.wav"});
    StartShared(cores);
    // The stalled one encodes but draws nothing: the second core it is given goes to the drawing one too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-one.wav").drew.size() == 2; }, 5000))
        << "the two freed cores; drew " << LaunchOf("draw-one.wav").drew.size();
    QTest::qWait(300);
    EXPECT_EQ(LaunchOf("draw-one.wav").drew.size(), 2u) << "and no more";
    AddEntries({"five.wav"});
    // Its end lets the added file start, while the drawing one still holds three cores.
    const pid_t stalled = LaunchOf("stall-two.wav").pid;
    kill(stalled, SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(stalled); }, 5000));
    const double killed =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(WaitForRunEnd());
    std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 5u);
    for (Launch& launch : launches) {
        if (launch.pid == stalled)
            launch.end = killed; // it logs no end of its own
    }
    EXPECT_EQ(ThreadsOf(LaunchOf("draw-one.wav")), 1);
    ExpectWithinCores(launches, cores);
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_EQ(ended[0].size(), 1u);
    EXPECT_EQ(ended[0][0].path, Entry("stall-two.wav"));
    EXPECT_EQ(queue->EncodedCount(), 4);
}

// The cores an encoder gave back as it ended stay with the run: the next encoder gets only what it is
// given, whichever encoder's FIFO it reuses.
TEST_F(SharedRun, CoresGivenBackAtTheEndGoNoFurtherThanTheRunGivesThem)
{
    constexpr int cores = 3;
    qputenv("STANDIN_DRAW", "1");
    const auto drawForASecond = qScopeGuard([] { qunsetenv("STANDIN_DRAW"); });
    AddEntries({"draw-1.wav", "two.wav", "three.wav"});
    StartShared(cores);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LaunchOf("draw-1.wav").drew.size() == 2; }, 5000));
    AddEntries({"draw-4.wav"});
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 4u);
    EXPECT_GT(LaunchOf("draw-4.wav").start, LaunchOf("draw-1.wav").end) << "no core was free before";
    EXPECT_EQ(LaunchOf("draw-4.wav").drew.size(), 2u);
    ExpectWithinCores(launches, cores);
    EXPECT_EQ(queue->EncodedCount(), 4);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(launches[0].pid); }, 5000));
    // The freed core goes to the next file; the shown one is now the second.
    ASSERT_TRUE(WaitForLaunches(4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 2; }, 5000));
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
    StartShared(3);
    ASSERT_TRUE(WaitForLaunches(3));
    // The second fails at once, the third succeeds; then the first dies of a signal nobody sent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LaunchOf("fail-2.wav").end >= 0 && LaunchOf("three.wav").end >= 0; }, 5000));
    QTest::qWait(100);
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
    StartShared(2);
    queue->Hold(true);
    QTest::qWait(800);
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
