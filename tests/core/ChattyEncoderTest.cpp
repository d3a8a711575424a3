// An encoder that floods its output: the run still ends with its reason, and the window's thread
// keeps turning while the flood comes in.
#include "QueueFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <fstream>
#include <iostream>
#include <sys/stat.h>

namespace {

using queuefixture::QueueTest;

TEST_F(QueueTest, AFloodingEncoderCostsTheWindowLittle)
{
    const std::string encoder = Entry("chatty");
    std::ofstream(encoder) << "#!/bin/sh\n"
                              "yes 'frame 12345 of 67890, all is well, nothing to see' | head -c 100000000\n"
                              "echo; echo 'error: the disk caught fire' >&2\n"
                              "exit 1\n";
    chmod(encoder.c_str(), 0755);
    std::ofstream(Entry("burst.wav")) << "RIFF";
    AddEntries({"burst.wav"});

    // A zero-timer turns with every pass of the event loop; the longest wait between two turns is
    // how long the window would not answer.
    QTimer turn;
    turn.setInterval(0);
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    int turns = 0;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTurn.restart());
        ++turns;
    });
    // The event loop itself, not a wait that sleeps between looks, so that every turn counts.
    QEventLoop loop;
    QObject::connect(queue.get(), &EncodeQueue::RunEnded, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit); // bounds a fault only
    queue->Start(encoder, {});
    sinceTurn.start();
    turn.start();
    loop.exec();
    turn.stop();
    ASSERT_FALSE(queue->IsEncoding());

    ASSERT_EQ(ended.size(), 1u);
    ASSERT_EQ(ended[0].size(), 1u);
    EXPECT_EQ(ended[0][0].exitStatus, 1);
    EXPECT_EQ(ended[0][0].reason, "error: the disk caught fire");
    EXPECT_GT(turns, 1);
    RecordProperty("longest_turn_ms", int(longest));
    std::cout << "longest wait between two turns of the event loop: " << longest << " ms over " << turns
              << " turns\n";
}

} // namespace
