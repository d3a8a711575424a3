// A chatty encoder: a run of one file whose encoder writes a burst of N MB (100 MB, 1 GB) before its
// last line, through the encode queue. A zero-timer turns with every pass of the event loop; the
// longest time between two turns is how long the window would not have answered ("stall_ms", its
// goal 100 ms, "ratio" the one over the other). "held_MB" is the most of the burst the encoder's
// output ever held in memory, sampled at every turn; "burst_s" against "bare_s", the same burst
// written to /dev/null in the same run. Each with "cores" and "load".
#include "core/EncodeQueue.h"
#include "core/ListEntries.h"
#include "core/RunRecord.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

void ChattyEncoder(benchmark::State& state)
{
    const long megabytes = state.range(0);
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string encoder = root + "/chatty";
    const std::string burst = "yes 'frame 12345 of 67890, all is well, nothing to see' | head -c " +
                              std::to_string(megabytes << 20);
    std::ofstream(encoder) << "#!/bin/sh\necho $$ > \"" << root << "/pid\"\n"
                           << burst << "\necho\necho 'error: the disk caught fire' >&2\nexit 1\n";
    chmod(encoder.c_str(), 0755);
    std::ofstream(root + "/a.wav") << "RIFF";
    ListEntries entries;
    entries.Append(root + "/a.wav");

    double stall = 0, held = 0, through = 0, bare = 0;
    for (auto _ : state) {
        EncodeQueue queue(ThePlatform(), entries);
        std::string reason;
        QEventLoop loop;
        QObject::connect(&queue, &EncodeQueue::RunEnded, &loop, [&](const RunRecord& record) {
            if (!record.failures.empty())
                reason = record.failures.front().reason;
            loop.quit();
        });
        std::remove((root + "/pid").c_str());
        std::string output; // the encoder's standard output, once its pid is known
        QElapsedTimer sinceTurn, wall;
        qint64 longest = 0;
        double most = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.restart());
            if (output.empty()) {
                std::ifstream pid(root + "/pid");
                std::string id;
                if (pid >> id)
                    output = "/proc/" + id + "/fd/1";
            }
            struct stat info {};
            if (!output.empty() && stat(output.c_str(), &info) == 0)
                most = std::max(most, double(info.st_blocks) * 512 / (1 << 20));
        });
        wall.start();
        queue.Start(encoder, {});
        sinceTurn.start();
        turn.start();
        loop.exec();
        through += wall.elapsed() / 1000.0;
        if (reason != "error: the disk caught fire") {
            state.SkipWithError(("the reason was lost: \"" + reason + "\"").c_str());
            return;
        }
        stall = std::max(stall, double(longest));
        held = std::max(held, most);

        QElapsedTimer bareClock;
        bareClock.start();
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QString::fromStdString(burst + " > /dev/null")});
        bare += bareClock.elapsed() / 1000.0;
    }
    const double runs = double(state.iterations());
    state.counters["stall_ms"] = stall;
    state.counters["goal_ms"] = 100;
    state.counters["ratio"] = stall / 100;
    state.counters["held_MB"] = held;
    state.counters["burst_MB"] = double(megabytes);
    state.counters["burst_s"] = through / runs;
    state.counters["bare_s"] = bare / runs;
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["load"] = LoadAverage();
}

} // namespace

BENCHMARK(ChattyEncoder)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
