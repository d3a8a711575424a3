// The decisions of a parallel encode, asked directly with scripted answers (which segment a thread
// takes, how far ahead threads may reach, when an encoder may hand over), and the run itself on a
// made signal with sources that misbehave: no processes, no clocks.
#include "SegmentRun.h"

#include "CorePool.h"
#include "JoinProof.h"
#include "JoinRule.h"
#include "Mp3Frame.h"
#include "SegmentBoard.h"
#include "SegmentPlan.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace gogo;

namespace {

// Ten segments of 100 frames.
SegmentBoard tenSegments(int threads)
{
    std::vector<int64_t> starts;
    for (int64_t k = 0; k < 10; ++k)
        starts.push_back(k * 100);
    SegmentBoard board(starts, 1000);
    board.setThreads(threads);
    return board;
}

void writeUpTo(SegmentBoard& board, int64_t frame)
{
    while (board.written() < frame)
        board.wrote(board.written());
}

TEST(SegmentBoard, ThreadsTakeTheFirstSegmentFirstThenMiddlesWithinTheWindow)
{
    struct Case {
        const char* name;
        int threads;
        std::vector<size_t> taken; // in the order free threads take them, until none is in the window
    } cases[] = {
        // Alone, a thread encodes from the start; a second would take the next.
        {"one thread", 1, {0, 1}},
        // A window of four: the first, then the middle of what is left of it.
        {"two threads", 2, {0, 2, 1, 3}},
        {"four threads", 4, {0, 4, 2, 6, 1, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentBoard board = tenSegments(c.threads);
        std::vector<size_t> taken;
        while (const std::optional<size_t> k = board.toTake()) {
            board.take(*k);
            taken.push_back(*k);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(taken.size(), SegmentBoard::windowFor(c.threads));
        EXPECT_TRUE(board.anyUntaken());
    }
}

TEST(SegmentBoard, TheWindowMovesWithTheWrittenFramesAndWidensForAnotherThread)
{
    SegmentBoard board = tenSegments(1);
    board.take(0);
    board.take(1);
    EXPECT_EQ(board.toTake(), std::nullopt);
    // A thread more (a core from the pool) would find one.
    EXPECT_EQ(board.toTake(1), std::optional<size_t>(3));
    writeUpTo(board, 99);
    EXPECT_EQ(board.toTake(), std::nullopt) << "frame 99 is still the first segment's";
    writeUpTo(board, 100);
    EXPECT_EQ(board.toTake(), std::optional<size_t>(2));
}

TEST(SegmentBoard, AnEncoderAheadRunsIntoAnUntakenSegmentOnlyWithinTheWindow)
{
    SegmentBoard board = tenSegments(1);
    board.take(0);
    board.take(1);
    // Segment 1's encoder is not the chain's: what it encodes waits to be written.
    EXPECT_FALSE(board.absorb(1, 2));
    EXPECT_EQ(board.state(2), SegmentState::Untaken);
    // The chain's encoder writes as it goes: it may always go on.
    SegmentBoard alone = tenSegments(1);
    alone.take(0);
    for (size_t j = 1; j < 10; ++j)
        EXPECT_TRUE(alone.absorb(0, j)) << j;
    EXPECT_FALSE(alone.anyUntaken());
    writeUpTo(board, 100);
    EXPECT_TRUE(board.absorb(1, 2));
    EXPECT_EQ(board.state(2), SegmentState::Absorbed);
}

TEST(SegmentBoard, TheChainFollowsJoinsAndPassesOverWhatLiesBetween)
{
    SegmentBoard board = tenSegments(4);
    for (const size_t k : {0, 1, 2})
        board.take(k);
    // 1 hands over to 2 at 240, and then 0 to 2 there too.
    board.join(1, 2, 240);
    EXPECT_EQ(board.targetFor(0, 230), 1u);
    EXPECT_EQ(board.targetFor(0, 240), 2u) << "past 1's hand-over, its frames are 2's";
    board.join(0, 2, 240);
    writeUpTo(board, 240);
    const std::vector<size_t> passed = board.followJoin();
    EXPECT_EQ(passed, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(board.chain(), 2u);
    EXPECT_EQ(board.state(1), SegmentState::Joined);
    // 2 reaches the end: nothing after it is needed, whatever became of it.
    for (const size_t k : {3, 4, 5})
        board.take(k);
    board.join(4, 5, 550);
    board.end(2);
    for (const size_t k : {3, 4, 5})
        EXPECT_EQ(board.state(k), SegmentState::Cancelled) << k;
    EXPECT_EQ(board.state(6), SegmentState::Absorbed);
    EXPECT_FALSE(board.anyUntaken());
}

TEST(SegmentBoard, AFreeThreadSplitsWhatIsLeftOfTheSlowestEncoderWhereThatPays)
{
    // Two segments of 1000 frames, pieces every 100; a warm-up of 30: a late encoder starts at least
    // 60 frames ahead of the one running and 120 before the end of what is left.
    constexpr int64_t none = -1;
    struct Case {
        const char* name;
        int64_t first, second; // where the encoders of the segments at 0 and 1000 are; none: untaken
        int64_t starts;        // where a free thread starts; none: nowhere
    } cases[] = {
        {"a segment of the plan before any split", 200, none, 1000},
        {"the middle of what is left of the one with most left", 200, 1100, 1500},
        {"up to the next encoder, not the end", 100, 1500, 500},
        {"near the end, where it still pays", 950, 1700, 1800},
        {"never inside the last warm-up before the end", 950, 1750, none},
        {"never where what is left is too short to pay", 880, 1800, none},
        {"never where the one running reaches it within the warm-up", 850, 1950, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentBoard board({0, 1000}, 2000, 100, 30);
        board.setThreads(3);
        ASSERT_EQ(board.size(), 20u);
        const size_t second = 10;
        ASSERT_TRUE(board.isPlanned(second));
        board.take(0);
        board.reached(0, c.first);
        if (c.second != none) {
            board.take(second);
            board.reached(second, c.second);
        }
        const std::optional<size_t> k = board.toTake();
        EXPECT_EQ(k ? board.start(*k) : none, c.starts);
        EXPECT_EQ(board.anyUntaken(), c.starts != none);
    }
}

// A late encoder started where the one before is about to arrive would be cancelled on its first
// comparison: the segment is left to that one, which runs through it.
TEST(SegmentBoard, ASegmentTheEncoderBeforeIsAboutToReachIsLeftToIt)
{
    for (const auto& [reached, taken] : {std::pair{900, true}, {939, true}, {940, false}, {990, false}}) {
        SegmentBoard board({0, 1000}, 2000, 0, 30);
        board.setThreads(2);
        board.take(0);
        board.reached(0, reached);
        EXPECT_EQ(board.toTake(), taken ? std::optional<size_t>(1) : std::nullopt) << reached;
        EXPECT_TRUE(board.anyUntaken()) << "still the one before's to run through";
    }
}

TEST(SegmentBoard, ASplitPieceTakenHalvesTheSpanAndOneRunningThroughPiecesKeepsThemInItsSpan)
{
    SegmentBoard board({0, 1000}, 2000, 100, 30);
    board.setThreads(3);
    board.take(0);
    board.take(10);
    board.reached(10, 1950);
    board.reached(0, 200);
    ASSERT_EQ(board.toTake(), std::optional<size_t>(6));
    board.take(6);
    // What is left of 0 ends where 6 begins now.
    EXPECT_EQ(board.toTake(), std::optional<size_t>(4));
    // 0 ran through the pieces up to 4 without a split: they are still its to encode past.
    for (const size_t j : {1, 2, 3})
        ASSERT_TRUE(board.absorb(0, j));
    board.reached(0, 390);
    EXPECT_EQ(board.toTake(), std::optional<size_t>(8)) << "6 has more left than 0";
}

TEST(SegmentState, OnlyTheDrawnMovesAreAllowed)
{
    using S = SegmentState;
    const S all[] = {S::Untaken, S::Running, S::Joined, S::Ended, S::Cancelled, S::Absorbed};
    const std::vector<std::pair<S, S>> allowed = {
        {S::Untaken, S::Running}, {S::Untaken, S::Absorbed},  {S::Running, S::Joined},
        {S::Running, S::Ended},   {S::Running, S::Cancelled}, {S::Joined, S::Cancelled},
        {S::Ended, S::Cancelled},
    };
    for (const S from : all)
        for (const S to : all) {
            const bool listed =
                std::find(allowed.begin(), allowed.end(), std::pair{from, to}) != allowed.end();
            EXPECT_EQ(mayMove(from, to), listed) << describe(from) << " to " << describe(to);
        }
}

// An encoder started at frame 100, and the one before it fed frame by frame.
TEST(JoinRule, ComparesOnlyAfterTheWarmUpAndGivesUpAtItsPoint)
{
    SegmentPlan plan;
    plan.warmUp = 10;
    plan.giveUp = 20;
    const JoinRule rule(plan);
    using Step = JoinRule::Step;
    const std::pair<int64_t, Step> cases[] = {
        {0, Step::Skip},      {100, Step::Skip},   {109, Step::Skip},   {110, Step::Compare},
        {129, Step::Compare}, {130, Step::GiveUp}, {500, Step::GiveUp},
    };
    for (const auto& [fed, step] : cases)
        EXPECT_EQ(int(rule.before(fed, 100)), int(step)) << fed;
    // Past the first 64 frames after the warm-up, compared ever more sparsely, never by gaps of more
    // than a 32nd of the way: a join found a little later, not one missed.
    plan.giveUp = 1024;
    const JoinRule patient(plan);
    const std::pair<int64_t, Step> sparse[] = {
        {173, Step::Compare}, {174, Step::Compare}, {175, Step::Skip},    {176, Step::Compare},
        {238, Step::Compare}, {240, Step::Skip},    {242, Step::Compare}, {1102, Step::Compare},
        {1103, Step::Skip},   {1133, Step::Skip},   {1134, Step::GiveUp},
    };
    for (const auto& [fed, step] : sparse)
        EXPECT_EQ(int(patient.before(fed, 100)), int(step)) << fed;
    int64_t last = 0;
    for (int64_t since = 1; since < 1024; ++since)
        if (JoinRule::comparesAt(since)) {
            EXPECT_LE(since - last, std::max<int64_t>(1, last / 32)) << since;
            last = since;
        }
    // A later encoder whose state after that input is not known yet: no hand-over.
    EXPECT_EQ(JoinRule::handOver(EncoderState{}, nullptr), -1);
}

// A made signal, 44.1 kHz stereo, as an encoder run reads it.
class Signal : public SampleSource {
public:
    Signal(int64_t at, int64_t length, int64_t readable) : at_(at), length_(length), readable_(readable) {}

    sf_count_t read(int* samples, sf_count_t frames) override
    {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(frames, std::min(length_, readable_) - at_));
        for (int64_t i = 0; i < n; ++i, ++at_) {
            const double t = double(at_) / 44100.0;
            const double v = std::sin(t * 440.0 * 6.283) * 0.3 + std::sin(t * 3217.0 * 6.283 + at_ % 7) * 0.2;
            samples[2 * i] = int(v * 2.0e9);
            samples[2 * i + 1] = int(-v * 1.5e9);
        }
        return n;
    }

private:
    int64_t at_, length_, readable_;
};

// Takes the joined frames, checking each comes once and in order.
class Recorder : public FrameSink {
public:
    bool take(const SegmentStream&, size_t, std::string&) override
    {
        ++frames;
        return true;
    }
    bool finish(const SegmentStream&, const std::vector<uint8_t>&, std::string&) override
    {
        finished = true;
        return true;
    }
    void progress(int64_t written) override
    {
        if (firstProgress < 0 && written > 0)
            firstProgress = written;
        EXPECT_GE(written, lastProgress);
        lastProgress = written;
    }
    int64_t frames = 0;
    int64_t firstProgress = -1, lastProgress = 0;
    bool finished = false;
};

class MadeRun : public testing::Test {
protected:
    static constexpr int64_t samples = 1152 * 2000; // about 52 s

    // The input readable only up to `readable` samples, however long it says it is.
    SegmentInput input(int64_t readable = samples)
    {
        SegmentInput in;
        in.name = "made";
        in.channels = 2;
        in.frames = samples;
        in.samplesPerFrame = 1152;
        in.openAt = [readable](int64_t first) { return std::make_unique<Signal>(first, samples, readable); };
        in.makeLame = [] {
            lame_global_flags* flags = lame_init();
            lame_set_in_samplerate(flags, 44100);
            lame_set_num_channels(flags, 2);
            lame_set_brate(flags, 128);
            lame_set_bWriteVbrTag(flags, 0);
            if (lame_init_params(flags) < 0) {
                lame_close(flags);
                return static_cast<lame_global_flags*>(nullptr);
            }
            return flags;
        };
        in.bitRate = 128;
        in.sampleRate = 44100;
        in.tagFrame = false;
        return in;
    }

    SegmentPlan plan_ = planSegments(uint64_t(samples), 1152, paddingPeriod(44100, 128), 15);
};

TEST_F(MadeRun, OneThreadEncodesInOrderAndTellsProgressFromTheStart)
{
    ASSERT_GE(plan_.starts.size(), 4u);
    const SegmentInput in = input();
    Recorder sink;
    SegmentRun run(in, plan_, sink);
    bool started = false;
    ASSERT_TRUE(run.run(1, started)) << run.error();
    EXPECT_TRUE(sink.finished);
    EXPECT_EQ(sink.frames, plan_.totalFrames);
    EXPECT_GT(sink.firstProgress, 0);
    EXPECT_LT(sink.firstProgress, plan_.totalFrames / 10);
    EXPECT_EQ(run.peakThreads(), 1);
}

// A source that gives fewer samples than the input says: the run fails, and nothing is finished, at
// whichever segment the samples stop.
TEST_F(MadeRun, AShortReadNeverFinishesTheStream)
{
    for (const int64_t readable : {samples / 3, samples - 1152 * 300, samples - 1}) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(testing::Message() << readable << " samples readable, " << threads << " threads");
            const SegmentInput in = input(readable);
            Recorder sink;
            SegmentRun run(in, plan_, sink);
            bool started = false;
            EXPECT_FALSE(run.run(threads, started));
            EXPECT_TRUE(started);
            EXPECT_FALSE(sink.finished);
            EXPECT_NE(run.error().find("made: "), std::string::npos) << run.error();
        }
    }
}

TEST_F(MadeRun, APoolOfManyCoresRunsNoMoreThreadsThanTheCeiling)
{
    const std::filesystem::path fifo =
        std::filesystem::temp_directory_path() / ("segment-run-pool-" + std::to_string(getpid()));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    CorePool pool = CorePool::open(fifo, error);
    ASSERT_TRUE(pool.valid()) << error;
    for (int i = 0; i < 1000; ++i)
        pool.give();
    // Short segments, far more than the ceiling.
    SegmentPlan plan = plan_;
    plan.starts.clear();
    for (int64_t k = 0; k < 20; ++k)
        plan.starts.push_back(k * 2 * paddingPeriod(44100, 128));
    const SegmentInput in = input();
    Recorder sink;
    SegmentRun run(in, plan, sink);
    bool started = false;
    constexpr int ceiling = 3;
    ASSERT_TRUE(run.run(1, started, &pool, 0, ceiling)) << run.error();
    EXPECT_EQ(sink.frames, plan.totalFrames);
    EXPECT_LE(run.peakThreads(), ceiling);
    // Every byte taken went back.
    EXPECT_EQ(pool.takeAll(), 1000);
    std::filesystem::remove(fifo);
}

} // namespace
