// The encode queue on its own, over a list of entries and the stand-in encoder, recording what it
// announces.
#pragma once

#include "core/EncodeQueue.h"
#include "core/ListEntries.h"
#include "platform/Platform.h"
#include "support/DirTest.h"
#include "support/QueueProbe.h"
#include "support/StandIn.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace queuefixture {

using namespace standin;

// Runs an EncodeQueue over paths in a test folder and notes its signals in plain fields. SetUp
// makes the queue while the list is still empty; a test then adds entries, starts a run, waits for
// its end and compares the notes and the logged launches. TearDown ends what still runs before the
// queue goes.
struct Started {
    int index;
    int count;
    std::string path;
    bool operator==(const Started&) const = default;
};

class QueueTest : public DirTest {
protected:
    QueueTest() : DirTest("queue") {}

    void SetUp() override
    {
        DirTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from there, so it has to be asked about
        // here.
        if (HasFatalFailure())
            return;
        log.SetPath(dir + "/standin.log");
        qputenv("STANDIN_LOG", QByteArray::fromStdString(log.Path()));
        queue = std::make_unique<EncodeQueue>(ThePlatform(), entries);
        QObject::connect(queue.get(), &EncodeQueue::RunStarted, queue.get(), [this] { ++runsStarted; });
        QObject::connect(queue.get(), &EncodeQueue::FileStarted, queue.get(),
                         [this](int index, int count, const std::string& path) {
                             started.push_back({index, count, path});
                         });
        QObject::connect(queue.get(), &EncodeQueue::LaunchFailed, queue.get(), [this] { ++launchFailures; });
        // Each announced end adds one element, so the size of ended counts the runs that ended.
        QObject::connect(queue.get(), &EncodeQueue::RunEnded, queue.get(),
                         [this](const RunRecord& record) { ended.push_back(record.failures); });
    }

    void TearDown() override
    {
        // A failed test may leave a run going: end it and its encoder.
        queue->Stop();
        for (const Launch& launch : log.Launches())
            ThePlatform().Kill(launch.pid);
        for (pid_t child : log.Grandchildren())
            kill(child, SIGKILL);
        // The wait keeps the event loop turning, so the queue must still exist to hear of its
        // encoders' ends.
        EXPECT_TRUE(QTest::qWaitFor([] { return Zombies().empty(); }, 60000))
            << "an encoder was never reaped";
        // Reset here because the fields declared after queue, which its signal handlers write to,
        // would otherwise be destroyed before it.
        queue.reset();
    }

    std::string Entry(const std::string& name) const { return dir + "/" + name; }

    void AddEntries(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            entries.Append(Entry(name));
    }

    void Start(const EncoderOptions& options = {}) { queue->Start(kStandIn, options); }

    bool WaitForRunEnd(int timeout = 60000)
    {
        // Signals are handled during the wait; the result is false on timeout, and true at once
        // when no run is going.
        return QTest::qWaitFor([&] { return !queue->IsEncoding(); }, timeout);
    }

    std::vector<Launch> Launches() const { return log.Launches(); }
    bool WaitForLaunches(size_t count) const { return log.WaitForLaunches(count); }

    void ExpectLaunchesInAll(size_t count) const { log.ExpectLaunchesInAll(count); }

    StandInLog log;
    ListEntries entries;
    std::unique_ptr<EncodeQueue> queue;

    int runsStarted = 0;
    int launchFailures = 0;
    std::vector<Started> started;
    std::vector<std::vector<EncodeFailure>> ended;
};

} // namespace queuefixture
