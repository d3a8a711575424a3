// The encode queue over encoders that misbehave: each run ends or moves on as it should, no process
// is left unreaped, and the failures are exactly the files whose encoder failed.
#include "QueueFixture.h"

namespace {

using namespace queuefixture;

enum class Press { Nothing, Skip, Stop };

struct FaultCase {
    const char* name;
    std::vector<std::string> entries;
    Press press;                     // sent once the second encoder has started
    size_t launches;                 // how many encoders the run starts
    std::vector<std::string> failed; // the entries that must be reported, in order
    int exitStatus;                  // of the first failure
    int termSignal;
    std::string reason = {}; // what the report gives as its reason
};

const FaultCase kCases[] = {
    {"Crash", {"a.wav", "crash.wav", "b.wav"}, Press::Nothing, 3, {"crash.wav"}, 0, SIGSEGV},
    {"ErrorExit", {"a.wav", "fail.wav", "b.wav"}, Press::Nothing, 3, {"fail.wav"}, 3, 0},
    {"TwoFailures", {"fail.wav", "crash.wav", "b.wav"}, Press::Nothing, 3, {"fail.wav", "crash.wav"}, 3, 0},
    {"EveryFileFails",
     {"fail-1.wav", "crash.wav", "fail-3.wav"},
     Press::Nothing,
     3,
     {"fail-1.wav", "crash.wav", "fail-3.wav"},
     3,
     0},
    {"HangStopped", {"a.wav", "hang.wav", "b.wav"}, Press::Stop, 2, {}, 0, 0},
    {"HangSkipped", {"a.wav", "hang.wav", "b.wav"}, Press::Skip, 3, {}, 0, 0},
    {"Flood", {"a.wav", "flood.wav", "b.wav"}, Press::Nothing, 3, {}, 0, 0},
    {"ClosesItsOutput", {"a.wav", "closeout.wav", "b.wav"}, Press::Nothing, 3, {}, 0, 0},
    {"LeavesAChild", {"a.wav", "spawn.wav", "b.wav"}, Press::Nothing, 3, {}, 0, 0},
    {"SaysWhy", {"reason.wav", "b.wav"}, Press::Nothing, 2, {"reason.wav"}, 1, 0, "is not a sound file"},
    {"SaysWhyWithoutALineEnd", {"noeol.wav"}, Press::Nothing, 1, {"noeol.wav"}, 1, 0, "cannot read "},
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

class EncoderFaults : public QueueTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(EncoderFaults, RunEndsOrMovesOnAndReportsExactlyTheFailures)
{
    const FaultCase& fault = GetParam();
    AddEntries(fault.entries);
    {
        QuietOutput quiet;
        Start();
        if (fault.press != Press::Nothing) {
            ASSERT_TRUE(WaitForLaunches(2));
            // Pressed on the second file, as shown: the first one's end may be heard after the
            // second has started.
            ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() >= 2; }, 60000));
            if (fault.press == Press::Skip)
                queue->Skip();
            else
                queue->Stop();
        }
        ASSERT_TRUE(WaitForRunEnd(60000)) << "the run did not end";
    }
    EXPECT_EQ(QueueProbe::NextIndex(*queue), 0);

    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), fault.launches);
    for (size_t i = 0; i < launches.size(); ++i)
        EXPECT_EQ(launches[i].args.back(), Entry(fault.entries[i]));
    ExpectOneAtATime(launches);
    // A stopped or skipped encoder is gone, not left running.
    for (const Launch& launch : launches)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(launch.pid); }, 60000)) << launch.pid;

    ASSERT_EQ(ended.size(), 1u) << "the run ends once";
    const std::vector<EncodeFailure>& failures = ended[0];
    ASSERT_EQ(failures.size(), fault.failed.size());
    for (size_t i = 0; i < failures.size(); ++i)
        EXPECT_EQ(failures[i].path, Entry(fault.failed[i]));
    if (!failures.empty()) {
        EXPECT_EQ(failures[0].exitStatus, fault.exitStatus);
        EXPECT_EQ(failures[0].termSignal, fault.termSignal);
        // The encoder's own words, without its name or the file's path; none where it said nothing.
        const std::string expected = fault.reason.empty() || fault.reason == "is not a sound file"
                                         ? fault.reason
                                         : fault.reason + Entry(fault.failed[0]);
        EXPECT_EQ(failures[0].reason, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(QueueTest, EncoderFaults, ::testing::ValuesIn(kCases),
                         [](const auto& fault) { return std::string(fault.param.name); });

} // namespace
