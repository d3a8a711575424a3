/*
 * Runs this test binary a second time as a child process, which does one job in place of the
 * tests. Parent and child share three environment variables and a temporary file: RunChildMode
 * passes the job, its arguments and the file's name, and SetUp in the child reads them, writes its
 * result lines to the file and exits. Exit code 0 means done, 2 that nothing could be started, 3
 * an unknown job and 4 that a wait ran out.
 */
#include "ChildMode.h"

#include "core/EncodeQueue.h"
#include "core/ListEntries.h"
#include "platform/LinuxPlatform.h"
#include "support/QueueProbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs as a global test environment so that it starts after main has built the application
// object, as in the program.
class ChildModeEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        const char* mode = std::getenv("TARNWICK_CHILD_MODE");
        if (!mode)
            return;
        const char* joined = std::getenv("TARNWICK_CHILD_ARGS");
        const std::vector<std::string> args = SplitLines(joined ? joined : "");
        std::ofstream out(std::getenv("TARNWICK_CHILD_OUTPUT"));
        const std::string job = mode;
        LinuxPlatform& platform = LinuxPlatform::Instance();
        if (job == "launch") {
            pid_t pid = 0;
            if (platform.Launch(args.at(0), {}, &pid) != 0)
                std::exit(2);
            out << pid << '\n';
        } else if (job == "encode-and-quit") {
            ListEntries entries;
            entries.Append(args.at(1));
            // Local to this branch, so on success the queue is destroyed while the encoder may
            // still be running, before the exit below.
            EncodeQueue queue(platform, entries);
            queue.Start(args.at(0), {});
            if (!queue.IsEncoding())
                std::exit(2);
            out << QueueProbe::EncoderTeam(queue) << '\n';
            // Once the encoder is heard, the program ends in the middle of it.
            if (!QTest::qWaitFor([&] { return QueueProbe::FileProgressPercent(queue) >= 0; }, 60000))
                std::exit(4);
        } else if (job == "encode-with-cores") {
            // A run of encoder args[0] over the one entry args[1] with two cores, to its end.
            ListEntries entries;
            entries.Append(args.at(1));
            EncodeQueue queue(platform, entries);
            queue.Start(args.at(0), {}, {}, 2);
            if (!QTest::qWaitFor([&] { return !queue.IsEncoding(); }, 60000))
                std::exit(4);
        } else if (job == "file-types") {
            for (const std::string& path : args)
                out << platform.FileType(path) << '\n';
        } else {
            std::exit(3);
        }
        // std::exit destroys no local objects, so without this close the lines still buffered
        // would never reach the parent.
        out.close();
        // An ordinary end of the program, static destruction included.
        std::exit(0);
    }
};

// Exists for its initialiser, which registers the environment before main runs; GoogleTest owns
// the object and deletes it.
[[maybe_unused]] testing::Environment* const childModeEnvironment =
    testing::AddGlobalTestEnvironment(new ChildModeEnvironment);

} // namespace

ChildResult RunChildMode(const std::string& mode, const std::vector<std::string>& args,
                         const QProcessEnvironment& environment)
{
    std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryFile output(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/child-output-XXXXXX"));
    EXPECT_TRUE(output.open());
    std::string joined;
    // Each argument ends in a newline, so {"a", "b"} travels as "a\nb\n" and SplitLines gives back
    // two items. An empty argument survives as an empty line, but one holding a newline would
    // arrive as two.
    for (const std::string& arg : args)
        joined += arg + '\n';

    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(QStringLiteral("TARNWICK_CHILD_MODE"), QString::fromStdString(mode));
    childEnvironment.insert(QStringLiteral("TARNWICK_CHILD_ARGS"), QString::fromStdString(joined));
    childEnvironment.insert(QStringLiteral("TARNWICK_CHILD_OUTPUT"), output.fileName());

    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    // A grandchild may keep the output open; only the child's own end matters.
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildResult result;
    // A child that crashes, fails to start or outlasts the minute leaves the default result: exit
    // code -1 and no lines.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = child.exitCode();
    // The parent's handle has read nothing yet, so it still stands at the start of what the child
    // wrote under the same name.
    result.lines = SplitLines(output.readAll().toStdString());
    return result;
}
