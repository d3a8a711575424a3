// The real encode queue over encoders that misbehave: each run ends or moves on as it should, no
// process is left unreaped, and "EncodeErrors" names exactly the files whose encoder failed.
#include "EncodeFixture.h"

#include <fcntl.h>

namespace {

using namespace encodefixture;

enum class Press { Nothing, Skip, Stop };

struct FaultCase {
    const char* name;
    std::vector<std::string> entries;
    Press press;                     // sent once the second encoder has started
    size_t launches;                 // how many encoders the run starts
    std::vector<std::string> failed; // the entries EncodeErrors must name, in order
    const char* how;                 // how the first failure is described
};

const FaultCase kCases[] = {
    {"Crash", {"a.wav", "crash.wav", "b.wav"}, Press::Nothing, 3, {"crash.wav"}, "killed by signal 11"},
    {"ErrorExit", {"a.wav", "fail.wav", "b.wav"}, Press::Nothing, 3, {"fail.wav"}, "exit status 3"},
    {"TwoFailures",
     {"fail.wav", "crash.wav", "b.wav"},
     Press::Nothing,
     3,
     {"fail.wav", "crash.wav"},
     "exit status 3"},
    {"HangStopped", {"a.wav", "hang.wav", "b.wav"}, Press::Stop, 2, {}, ""},
    {"HangSkipped", {"a.wav", "hang.wav", "b.wav"}, Press::Skip, 3, {}, ""},
    {"Flood", {"a.wav", "flood.wav", "b.wav"}, Press::Nothing, 3, {}, ""},
    {"ClosesItsOutput", {"a.wav", "closeout.wav", "b.wav"}, Press::Nothing, 3, {}, ""},
    {"LeavesAChild", {"a.wav", "spawn.wav", "b.wav"}, Press::Nothing, 3, {}, ""},
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

// Sends the test's own output to /dev/null while it lives: the encoders inherit it, and a flood
// of 100 MB has no place in the test log.
class QuietOutput {
public:
    QuietOutput()
    {
        fflush(stdout);
        fflush(stderr);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        for (int fd : {1, 2}) {
            saved[fd - 1] = dup(fd);
            dup2(null, fd);
        }
        close(null);
    }
    ~QuietOutput()
    {
        for (int fd : {1, 2}) {
            dup2(saved[fd - 1], fd);
            close(saved[fd - 1]);
        }
    }

private:
    int saved[2];
};

class EncoderFaults : public EncodeQueue, public ::testing::WithParamInterface<FaultCase> {
protected:
    // Children the stand-ins left behind; they are not ours to wait for, but ours to end.
    std::vector<pid_t> Grandchildren() const
    {
        std::vector<pid_t> pids;
        std::ifstream in(log);
        std::string word, pid, time;
        while (in >> word >> pid >> time) {
            if (word == "child")
                pids.push_back(std::stoi(pid));
        }
        return pids;
    }
};

TEST_P(EncoderFaults, RunEndsOrMovesOnAndReportsExactlyTheFailures)
{
    const FaultCase& fault = GetParam();
    AddEntries(fault.entries);
    {
        QuietOutput quiet;
        window->MessageReceived(Message(MSG_ENCODE));
        if (fault.press != Press::Nothing) {
            ASSERT_TRUE(WaitForLaunches(2));
            window->MessageReceived(Message(fault.press == Press::Skip ? MSG_SKIP_FILE : MSG_STOP_ENCODING));
        }
        ASSERT_TRUE(WaitForRunEnd(60000)) << "the run did not end";
    }
    EXPECT_EQ(window->nextIndex, 0);
    EXPECT_FALSE(progress->isVisible());

    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), fault.launches);
    for (size_t i = 0; i < launches.size(); ++i)
        EXPECT_EQ(launches[i].args.back(), Entry(fault.entries[i]));
    ExpectOneAtATime(launches);
    // A stopped or skipped encoder is gone, not left running.
    for (const Launch& launch : launches)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(launch.pid); }, 5000)) << launch.pid;

    const std::vector<Alert::Record> errors = AlertsTitled(QStringLiteral("EncodeErrors"));
    if (fault.failed.empty()) {
        EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
    } else {
        ASSERT_EQ(errors.size(), 1u);
        const std::string text = errors.front().text.toStdString();
        size_t last = 0;
        for (const std::string& name : fault.failed) {
            const size_t at = text.find("\n" + Entry(name) + ": ");
            ASSERT_NE(at, std::string::npos) << name << " missing from:\n" << text;
            EXPECT_GT(at, last) << "failures out of order";
            last = at;
        }
        EXPECT_NE(text.find(fault.how), std::string::npos) << text;
        for (const std::string& name : fault.entries) {
            if (std::find(fault.failed.begin(), fault.failed.end(), name) == fault.failed.end()) {
                EXPECT_EQ(text.find("\n" + Entry(name) + ": "), std::string::npos) << name << " did not fail";
            }
        }
    }
    EXPECT_EQ(Alert::shown.size(), errors.size()) << "no other alert";

    for (pid_t child : Grandchildren())
        kill(child, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(EncodeQueue, EncoderFaults, ::testing::ValuesIn(kCases),
                         [](const auto& fault) { return std::string(fault.param.name); });

} // namespace
