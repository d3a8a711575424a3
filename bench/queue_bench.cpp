// What a run costs between one encoder ending and the next starting: a run over 1 000 entries with
// an encoder that exits at once, against spawning and reaping the same 1 000 processes in a plain
// loop (posix_spawn + waitpid), alternately in one run. The counter "ratio" is the run's time over
// the loop's.
#include "FilesList.h"
#include "MainWindow.h"
#include "Message.h"
#include "Tarnwick.h"
#include "TarnwickApp.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <string>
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
    if (window.Queue()->NextIndex() != 0)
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
    TarnwickWindow window(TarnwickApp::Instance()->Store());
    app->mainWindow = &window;
    window.show();
    for (int i = 0; i < kEntries; ++i)
        window.filesList->AddFile(EntryPath(i));
    if (window.filesList->CountItems() != kEntries) {
        state.SkipWithError("the list did not take the entries");
        return;
    }

    double queue = 0;
    double loop = 0;
    for (auto _ : state) {
        queue += RunQueue(window);
        loop += RunSpawnLoop();
    }
    app->mainWindow = nullptr;
    const double runs = double(state.iterations());
    state.counters["queue_ms"] = 1000 * queue / runs;
    state.counters["loop_ms"] = 1000 * loop / runs;
    state.counters["ratio"] = queue / loop;
}

BENCHMARK(QueueAgainstSpawnLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
