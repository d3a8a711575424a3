// What a run costs between one encoder ending and the next starting: a run over 1 000 entries with
// an encoder that exits at once, against spawning and reaping the same 1 000 processes in a plain
// loop (posix_spawn + waitpid), alternately in one run. The counter "ratio" is the run's time over
// the loop's. Then what the program itself spends of the processor during a 20-file run.
// Offscreen by default; under Xvfb, QT_QPA_PLATFORM=xcb measures a real X server.
#include "FilesList.h"
#include "MainWindow.h"
#include "Message.h"
#include "Tarnwick.h"
#include "TarnwickApp.h"
#include "core/EncodeQueue.h"
#include "core/ListEntries.h"
#include "platform/Platform.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kEntries = 1000;
const std::string kEncoder = "/usr/bin/true";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string EntryPath(int i)
{
    return "/music/wav/track " + std::to_string(i) + ".wav";
}

double RunQueue(TarnwickWindow& window)
{
    const auto start = Clock::now();
    PostMessage(&window, Message(MSG_ENCODE));
    QCoreApplication::processEvents();
    while (window.Queue()->IsEncoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = Seconds(start);
    if (window.Queue()->EncodedCount() != kEntries)
        throw std::runtime_error("the run did not go through");
    return seconds;
}

double RunSpawnLoop()
{
    const auto start = Clock::now();
    for (int i = 0; i < kEntries; ++i) {
        std::string path = EntryPath(i);
        char* argv[] = {const_cast<char*>(kEncoder.c_str()), path.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, kEncoder.c_str(), nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " + kEncoder);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return Seconds(start);
}

void QueueAgainstSpawnLoop(benchmark::State& state)
{
    TarnwickApp* app = TarnwickApp::Instance();
    app->Store().SetGogoLocation(kEncoder);
    TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    for (int i = 0; i < kEntries; ++i)
        window.List()->AddFile(EntryPath(i));
    if (window.List()->CountItems() != kEntries) {
        state.SkipWithError("the list did not take the entries");
        return;
    }

    double queue = 0;
    double loop = 0;
    for (auto _ : state) {
        queue += RunQueue(window);
        loop += RunSpawnLoop();
    }
    app->SetMainWindow(nullptr);
    const double runs = double(state.iterations());
    state.counters["queue_ms"] = 1000 * queue / runs;
    state.counters["loop_ms"] = 1000 * loop / runs;
    state.counters["ratio"] = queue / loop;
}

BENCHMARK(QueueAgainstSpawnLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's own processor time while a run of 20 files goes on, each encoder telling its
// progress a hundred times over about half a second, against the run's wall time. The counter
// "cpu_share" is that ratio; children's time is not the program's.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// An encoder that tells its progress a hundred times over about half a second.
std::string ChattyEncoder(const QTemporaryDir& dir)
{
    const std::string encoder = dir.path().toStdString() + "/chatty";
    {
        std::ofstream script(encoder);
        script << "#!/bin/sh\ni=0\nwhile [ $i -lt 100 ]; do i=$((i + 1)); echo \"progress $i%\" >&2; "
                  "sleep 0.004; done\n";
    }
    std::filesystem::permissions(encoder, std::filesystem::perms::owner_all);
    return encoder;
}

void ProgramCpuDuringARun(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string encoder = ChattyEncoder(dir);
    TarnwickApp* app = TarnwickApp::Instance();
    app->Store().SetGogoLocation(encoder);
    TarnwickWindow window(app->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    for (int i = 0; i < 20; ++i)
        window.List()->AddFile(EntryPath(i));

    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessSeconds();
        wall += RunQueue(window);
        cpu += ProcessSeconds() - cpuBefore;
    }
    app->SetMainWindow(nullptr);
    state.counters["wall_s"] = wall / double(state.iterations());
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.counters["cpu_share"] = cpu / wall;
}

BENCHMARK(ProgramCpuDuringARun)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same run with the queue alone, no window: what the drawing costs is the difference.
void QueueCpuAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string encoder = ChattyEncoder(dir);
    ListEntries entries;
    for (int i = 0; i < 20; ++i)
        entries.Append(EntryPath(i));
    EncodeQueue queue(ThePlatform(), entries);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessSeconds();
        const auto start = Clock::now();
        queue.Start(encoder, {});
        while (queue.IsEncoding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wall += Seconds(start);
        cpu += ProcessSeconds() - cpuBefore;
    }
    state.counters["cpu_share"] = cpu / wall;
}
BENCHMARK(QueueCpuAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless told otherwise: under Xvfb, QT_QPA_PLATFORM=xcb measures a real X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
