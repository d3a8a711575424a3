// Launched processes: their arguments and surroundings, their end, how it is told, and their reaping.
#include "ChildMode.h"
#include "ScratchDir.h"
#include "platform/LinuxPlatform.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A part is stored only when its separator arrives, so text after the last separator is dropped.
// "a\0b\0" gives {"a", "b"} with no empty part at the end, while an empty item between two
// separators is kept. Callers must pass text in which every item is terminated.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// The fields of /proc/<pid>/stat after the command name: state, parent, group, session, ...
std::vector<std::string> StatOf(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last ')'. From "12 (a) b) S 1 12 12" this leaves "S 1 12 12": index 0 is
    // the state, 1 the parent, 2 the group, 3 the session.
    const size_t end = stat.rfind(')');
    // Without a ')' there is no stat line to read, so callers get an empty list and have to check
    // its size before indexing.
    if (end == std::string::npos)
        return {};
    std::istringstream in(stat.substr(end + 1));
    std::vector<std::string> fields;
    for (std::string field; in >> field;)
        fields.push_back(field);
    return fields;
}

// Gone from the process table: neither running nor left as a zombie.
bool Reaped(pid_t pid)
{
    // A zombie keeps its /proc entry until its parent waits for it, so a missing entry proves the
    // wait has happened.
    return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

// One end of a launched process, as the platform told it.
struct End {
    // The defaults match no real end: NextEnd returns them when nothing arrives, and pid 0 then
    // fails the comparison with the launched pid.
    pid_t pid = 0;
    std::string executable;
    int exitStatus = -1;
    int termSignal = -1;
    bool reapedWhenTold = false;
};

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&platform.Processes(), &ProcessEvents::Ended, &listener,
                         [this](pid_t pid, const std::string& executable, int exitStatus, int termSignal) {
                             // Reaped is asked inside the handler, at the moment of telling. Asked
                             // later by the test, it could not show whether the zombie was already
                             // gone when listeners heard of the end.
                             ends.push_back({pid, executable, exitStatus, termSignal, Reaped(pid)});
                         });
    }

    // Takes the oldest end not yet looked at, running the event loop for up to a minute if there
    // is none. Ends that arrive together stay queued in the order they were told, so successive
    // calls also check that order. A timeout records a failure but lets the test go on.
    End NextEnd()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !ends.empty(); }, 60000));
        if (ends.empty())
            return End();
        End end = ends.front();
        ends.erase(ends.begin());
        return end;
    }

    LinuxPlatform& platform = LinuxPlatform::Instance();
    ScratchDir scratch;
    // Declared before the listener and so destroyed after it: the connection is cut while the
    // vector its handler appends to still exists.
    std::vector<End> ends;
    QObject listener; // hears the ends until the test is over
};

TEST_F(ProcessTest, ChildGetsExactlyTheGivenArgumentsAndAQuietStart)
{
    // $$ stays the pid of the script's main shell even inside $(...), so the links read are those
    // of the launched process and not of the substitution's own pipe. The arguments are recorded
    // with a NUL after each, the one byte an argument cannot contain.
    const std::string recorder = scratch.Script("record", R"(dir=$(dirname "$0")
printf '%s' "$0" > "$dir/argv0"
: > "$dir/args"
for a in "$@"; do printf '%s\0' "$a" >> "$dir/args"; done
stdin=$(readlink /proc/$$/fd/0)
stdout=$(readlink /proc/$$/fd/1)
fds=$(ls /proc/$$/fd)
printf '%s\n' "$stdin" > "$dir/stdin"
printf '%s\n' "$stdout" > "$dir/stdout"
printf '%s\n' "$fds" > "$dir/fds"
)");
    // Each argument would be changed or lost if a shell or a joined command line came between:
    // blanks, quotes, a tab, a newline, a backslash, an empty string, a leading dash and non-ASCII
    // text.
    const std::vector<std::string> args = {"plain", "two words", "\"quoted\"", "it's",      "tab\there",
                                           "",      "-delete",   "trailing ",  "new\nline", "ünïcödé.wav",
                                           "\\"};
    // A descriptor someone opened without close-on-exec.
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // F_DUPFD takes the lowest free number from 50 up and clears close-on-exec on the copy,
    // although devNull has it set. Only the launch itself can then keep it from the child.
    const int leaky = fcntl(devNull, F_DUPFD, 50);
    ASSERT_GE(leaky, 50);

    pid_t pid = 0;
    const int status = platform.Launch(recorder, args, &pid);
    close(leaky);
    close(devNull);
    ASSERT_EQ(status, 0);
    const End end = NextEnd();
    ASSERT_EQ(end.pid, pid);
    ASSERT_EQ(end.exitStatus, 0);

    EXPECT_EQ(ReadFile(scratch.Path("argv0")), recorder);
    EXPECT_EQ(Split(ReadFile(scratch.Path("args")), '\0'), args);
    EXPECT_EQ(ReadFile(scratch.Path("stdin")), "/dev/null\n");
    std::error_code error;
    EXPECT_EQ(ReadFile(scratch.Path("stdout")),
              std::filesystem::read_symlink("/proc/self/fd/1", error).string() + "\n")
        << "output is inherited";
    const std::vector<std::string> fds = Split(ReadFile(scratch.Path("fds")), '\n');
    // The descriptor is closed here by now, but its number is still what to look for in the
    // child's list.
    EXPECT_EQ(std::count(fds.begin(), fds.end(), std::to_string(leaky)), 0) << "no descriptor of ours leaks";
}

TEST_F(ProcessTest, OutputGoesWhereItIsSentBothStreamsTogether)
{
    const std::string talker = scratch.Script("talker", "echo out; echo err >&2; echo out again\n");
    const std::string file = scratch.Path("output");
    const int fd = open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    pid_t pid = 0;
    ASSERT_EQ(platform.Launch(talker, {}, &pid, fd), 0);
    // The child must have its own hold on the file by the time Launch returns, since this copy
    // goes at once.
    close(fd);
    EXPECT_EQ(NextEnd().pid, pid);
    // The order shows that both streams share one file position. Opened separately, "err" would
    // start at offset 0 and overwrite "out".
    EXPECT_EQ(ReadFile(file), "out\nerr\nout again\n");
}

TEST_F(ProcessTest, EachEndIsToldOnceTheChildIsReaped)
{
    const std::string quick = scratch.Script("quick", "exit 3\n");
    const std::string link = scratch.Path("link-to-quick");
    std::filesystem::create_symlink(quick, link);

    pid_t pid = 0;
    ASSERT_EQ(platform.Launch(link, {}, &pid), 0);
    const End end = NextEnd();
    // The expected path is made canonical too, so the comparison also holds when the scratch
    // folder itself is reached through a link.
    EXPECT_EQ(end.executable, std::filesystem::canonical(quick).string()) << "names the link's target";
    EXPECT_EQ(end.pid, pid);
    EXPECT_EQ(end.exitStatus, 3);
    EXPECT_EQ(end.termSignal, 0);
    EXPECT_TRUE(end.reapedWhenTold) << "no zombie left for whoever hears it";

    // Gives a second telling of the same end, if one were queued, the chance to arrive before the
    // list is checked.
    DeliverPostedEvents();
    EXPECT_TRUE(ends.empty()) << "told once";
}

TEST_F(ProcessTest, KillEndsOnlyItsOwnChildrenWithSigkill)
{
    // exec puts sleep in the shell's place, so the launched pid is the sleep itself and the kill
    // leaves no child behind.
    const std::string sleeper = scratch.Script("sleeper", "exec sleep 60\n");
    pid_t pid = 0;
    ASSERT_EQ(platform.Launch(sleeper, {}, &pid), 0);
    const std::vector<std::string> stat = StatOf(pid);
    ASSERT_GE(stat.size(), 4u);
    EXPECT_EQ(stat[3], std::to_string(pid)) << "runs in a session of its own";

    EXPECT_EQ(platform.Kill(pid), 0);
    const End end = NextEnd();
    EXPECT_EQ(end.pid, pid);
    EXPECT_EQ(end.termSignal, SIGKILL);
    // Death by signal is told with exit status 0, just as an ordinary exit is told with signal 0.
    // A listener has to look at both values to know that a child ended well.
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_TRUE(end.reapedWhenTold);

    // This must follow NextEnd, because the pid still belongs to the child until it is reaped.
    EXPECT_EQ(platform.Kill(pid), ESRCH) << "reaped: nothing left to kill";
    // The test's own pid is alive, so ESRCH here can only come from Kill checking what was
    // launched, not from the system finding no such process.
    EXPECT_EQ(platform.Kill(getpid()), ESRCH) << "only what it launched";
}

// Whether a file appears within a minute, looked for without running the event loop: what makes it
// must not wait for the loop.
bool AppearsMeanwhile(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Looks once more, so a file that appeared between the last check and the deadline still
    // counts.
    return std::filesystem::exists(path);
}

TEST_F(ProcessTest, AReadyLaunchStartsTheMomentAProcessItWaitsForEnds)
{
    // Runs until the file named by its argument exists, which lets the test choose when each
    // waiter ends by creating its ".go" file.
    const std::string waiter = scratch.Script("waiter", "until [ -e \"$1\" ]; do sleep 0.01; done\n");
    const std::string next = scratch.Script("next", "touch \"$1\"\n");
    pid_t other = 0, awaited = 0;
    ASSERT_EQ(platform.Launch(waiter, {scratch.Path("other.go")}, &other), 0);
    ASSERT_EQ(platform.Launch(waiter, {scratch.Path("awaited.go")}, &awaited), 0);
    platform.MakeReady(next, {scratch.Path("next.started")}, -1, -1, false, {awaited}, [] { return true; });

    // Another's end leaves it waiting: it would have started before that end was told.
    std::ofstream(scratch.Path("other.go")).flush();
    EXPECT_EQ(NextEnd().pid, other);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("next.started")));

    // The end it waits for starts it, however long the event loop takes to hear of that end.
    std::ofstream(scratch.Path("awaited.go")).flush();
    // No events are processed during this wait, so a start that depended on the event loop would
    // never be seen here.
    EXPECT_TRUE(AppearsMeanwhile(scratch.Path("next.started")));
    pid_t started = 0;
    // The launch has already started, so even without asking for a start this succeeds and hands
    // over the pid, which the test has no other way to learn.
    EXPECT_EQ(platform.TakeReady(false, &started), 0);
    EXPECT_EQ(NextEnd().pid, awaited) << "the end that started it is told first";
    const End end = NextEnd();
    EXPECT_EQ(end.pid, started);
    EXPECT_TRUE(end.reapedWhenTold);

    // No longer wanted when the end comes: it does not start, and taking it back finds nothing.
    pid_t again = 0;
    ASSERT_EQ(platform.Launch(waiter, {scratch.Path("again.go")}, &again), 0);
    platform.MakeReady(next, {scratch.Path("unwanted.started")}, -1, -1, true, {again}, [] { return false; });
    std::ofstream(scratch.Path("again.go")).flush();
    EXPECT_EQ(NextEnd().pid, again);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("unwanted.started")));
    // The awaited end has used up the launch although nothing was started, so there is no pid to
    // give.
    EXPECT_EQ(platform.TakeReady(false, &started), -1);

    // Taken to start, it starts now; after that nothing is ready.
    platform.MakeReady(next, {scratch.Path("now.started")}, -1, -1, true, {}, {});
    ASSERT_EQ(platform.TakeReady(true, &started), 0);
    EXPECT_EQ(NextEnd().pid, started);
    EXPECT_TRUE(std::filesystem::exists(scratch.Path("now.started")));
    EXPECT_EQ(platform.TakeReady(true, &started), -1);
}

TEST_F(ProcessTest, OutsideItsOwnSessionItStillLeadsAGroupThatKillEnds)
{
    // A wrapper whose child outlives a kill of the wrapper alone.
    const std::string wrapper = scratch.Script("wrapper", "sleep 60 & echo $! > \"$0.child\"; wait\n");
    pid_t pid = 0;
    ASSERT_EQ(platform.Launch(wrapper, {}, &pid, -1, -1, false), 0);
    ASSERT_TRUE(AppearsMeanwhile(wrapper + ".child"));
    const std::vector<std::string> stat = StatOf(pid);
    ASSERT_GE(stat.size(), 4u);
    EXPECT_EQ(stat[2], std::to_string(pid)) << "leads a process group of its own";
    EXPECT_EQ(stat[3], StatOf(getpid()).at(3)) << "in the program's session";

    const pid_t child = std::stoi(ReadFile(wrapper + ".child"));
    EXPECT_EQ(platform.Kill(pid), 0);
    const End end = NextEnd();
    EXPECT_EQ(end.termSignal, SIGKILL);
    // The sleep is a grandchild, so its reaping falls to whoever inherits it and not to the
    // platform. It may be gone already or still be a zombie, and either shows that the kill
    // reached the whole group.
    EXPECT_TRUE(Reaped(child) || StatOf(child).empty() || StatOf(child)[0] == "Z")
        << "its child ended with it";
}

TEST_F(ProcessTest, WhatCannotRunIsNotStarted)
{
    std::filesystem::create_directory(scratch.Path("folder"));
    const struct {
        const char* what;
        std::string path;
        int error;
    } cases[] = {
        {"missing", scratch.Path("missing"), ENOENT},
        {"directory", scratch.Path("folder"), EACCES},
        {"not executable", scratch.Write("plain", "#!/bin/sh\nexit 0\n", 0644), EACCES},
        {"not a program", scratch.Write("garbage", "\x01\x02 no program here\n", 0755), ENOEXEC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No process has the id -7, so finding it unchanged proves that Launch did not write to
        // it.
        pid_t pid = -7;
        EXPECT_EQ(platform.Launch(c.path, {"x"}, &pid), c.error);
        EXPECT_EQ(pid, -7) << "no process id for what did not start";
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(ends.empty());
}

TEST(ProgramEnd, LeavesItsChildrenRunning)
{
    ScratchDir scratch;
    const std::string sleeper = scratch.Script("sleeper", "exec sleep 60\n");
    // Orphans of the program then hang from this test, which can check and end them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const ChildResult program = RunChildMode("launch", {sleeper});
    // The program has ended by now and its orphan has already been handed over, so turning this
    // off does not take the child away again.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(program.exitCode, 0);
    ASSERT_EQ(program.lines.size(), 1u);
    const pid_t pid = std::stoi(program.lines[0]);

    const std::vector<std::string> stat = StatOf(pid);
    ASSERT_GE(stat.size(), 2u) << "the child is gone";
    // A zombie would also still have a stat entry, so the state is checked as well as the
    // presence.
    EXPECT_NE(stat[0], "Z");
    EXPECT_EQ(stat[1], std::to_string(getpid())) << "its parent has ended";

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    // waitpid accepts only children of the caller, which the sleeper became when the program
    // ended.
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(ProgramEnd, AnEncoderLeftRunningGoesOnTalkingAndFinishesItsFile)
{
    ScratchDir scratch;
    const std::string entry = scratch.Path("talk.wav");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("STANDIN_LOG"), QString::fromStdString(scratch.Path("standin.log")));
    // It talks until told to stop.
    environment.insert(QStringLiteral("STANDIN_HOLD"), QStringLiteral("1"));
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const ChildResult program =
        RunChildMode("encode-and-quit", {TARNWICK_TEST_DATA "/encoders/standin.sh", entry}, environment);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(program.exitCode, 0);
    ASSERT_EQ(program.lines.size(), 1u);
    const pid_t pid = std::stoi(program.lines[0]);
    EXPECT_FALSE(std::filesystem::exists(entry + ".done")) << "the program ended before the encoder";
    // Creating this file is the word to stop, given only after the check above has shown the
    // encoder still at work.
    std::ofstream(entry + ".go").flush();

    // It keeps writing to both streams after the program is gone, and no write fails.
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Writing to a pipe whose reader has gone raises SIGPIPE, which would end the encoder by
    // signal here. If it ignored the signal, the failed write would show in the exit status
    // instead.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "7: a write failed";
    EXPECT_TRUE(std::filesystem::exists(entry + ".done"));
}

} // namespace
