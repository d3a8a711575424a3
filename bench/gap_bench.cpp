// From one encoder's exit to the next one's start, with every core busy: 200 files of 1 to 3 s through
// the program's window and queue sharing the cores (a stand-in encoder at the bundled one's place that
// works 40 ms of processor time and logs when it started and ended), against the same stand-in
// started as `xargs -P CORES` starts it (wait, then spawn), alternately in one run. The counters give
// the median and 90th percentile gap of each in milliseconds ("program_p50_ms", "xargs_p50_ms"), their
// ratios, the cores and the load. Run it under Xvfb with QT_QPA_PLATFORM=xcb.
#include "Alert.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "Message.h"
#include "OptionsView.h"
#include "Tarnwick.h"
#include "TarnwickApp.h"
#include "TestMusic.h"
#include "core/EncodeQueue.h"
#include "core/ListEntries.h"
#include "core/Settings.h"
#include "core/SharedCores.h"
#include "platform/LinuxPlatform.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kDir = GAP_BENCH_DIR;

std::vector<std::string> Clips()
{
    const fs::path dir = kDir / "clips";
    fs::create_directories(dir);
    std::vector<std::string> wavs;
    for (int i = 0; i < 200; ++i) {
        wavs.push_back((dir / ("clip-" + std::to_string(i) + ".wav")).string());
        if (!fs::exists(wavs.back()))
            writeTestMusic(wavs.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1 + i % 3, 500u + unsigned(i));
    }
    return wavs;
}

// Each start after the first `cores` against the end that freed its place, in milliseconds, sorted.
std::vector<double> Gaps(const fs::path& log, int cores)
{
    std::vector<long long> starts, ends;
    std::ifstream in(log);
    for (long long start, end; in >> start >> end;) {
        starts.push_back(start);
        ends.push_back(end);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    std::vector<double> gaps;
    for (size_t k = size_t(cores); k < starts.size(); ++k)
        gaps.push_back(double(starts[k] - ends[k - size_t(cores)]) / 1e6);
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

double Quantile(const std::vector<double>& sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
}

std::vector<double> ThroughProgram(const std::vector<std::string>& wavs, const fs::path& log)
{
    fs::remove(log);
    const fs::path out = kDir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    TarnwickApp* app = TarnwickApp::Instance();
    TarnwickWindow window(app->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    window.findChild<OptionsView*>()->SetOutputDir(out.string());
    for (const std::string& wav : wavs)
        window.List()->AddFile(wav);
    QCoreApplication::processEvents();
    PostMessage(&window, Message(MSG_ENCODE));
    QCoreApplication::processEvents();
    while (window.Queue()->IsEncoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    app->SetMainWindow(nullptr);
    if (window.Queue()->EncodedCount() != int(wavs.size()))
        throw std::runtime_error("the run did not encode every file");
    return Gaps(log, UsableCores());
}

std::vector<double> ThroughQueue(const std::vector<std::string>& wavs, const std::string& encoder,
                                 const fs::path& log)
{
    fs::remove(log);
    const fs::path out = kDir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    ListEntries entries;
    entries.Append(std::vector<std::string>(wavs));
    EncodeQueue queue(ThePlatform(), entries);
    EncoderOptions options;
    options.outputDir = out.string();
    queue.Start(encoder, options, {}, UsableCores());
    while (queue.IsEncoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    fs::copy_file(log, log.string() + ".queue", fs::copy_options::overwrite_existing);
    return Gaps(log, UsableCores());
}

std::vector<double> ThroughXargs(const std::string& standin, size_t files, const fs::path& log)
{
    fs::remove(log);
    const int cores = UsableCores();
    char* argv[] = {const_cast<char*>(standin.c_str()), nullptr};
    size_t next = 0;
    int running = 0;
    while (next < files || running > 0) {
        for (; running < cores && next < files; ++next, ++running) {
            pid_t pid = 0;
            if (posix_spawn(&pid, standin.c_str(), nullptr, nullptr, argv, environ) != 0)
                throw std::runtime_error("cannot start the stand-in");
        }
        int status = 0;
        if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("the stand-in failed");
        --running;
    }
    return Gaps(log, cores);
}

void ExitToNextStart(benchmark::State& state)
{
    const std::vector<std::string> wavs = Clips();
    // The stand-in at the bundled encoder's place, so that the window shares the cores as with gogo.
    const fs::path program = kDir / "program";
    fs::create_directories(program);
    fs::copy_file(GAP_STANDIN_PATH, program / "gogo", fs::copy_options::overwrite_existing);
    LinuxPlatform::Instance().OverrideExecutablePath((program / "tarnwick").string());
    TarnwickApp::Instance()->Store().SetGogoLocation((program / "gogo").string());
    const fs::path log = kDir / "gaps.log";
    setenv("GAP_LOG", log.c_str(), 1);

    std::vector<double> ours, theirs;
    const bool alone = state.range(0) == 1;
    for (auto _ : state) {
        const std::vector<double> a =
            alone ? ThroughQueue(wavs, (program / "gogo").string(), log) : ThroughProgram(wavs, log);
        const std::vector<double> b = ThroughXargs(GAP_STANDIN_PATH, wavs.size(), log);
        ours.insert(ours.end(), a.begin(), a.end());
        theirs.insert(theirs.end(), b.begin(), b.end());
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    state.counters["program_p50_ms"] = Quantile(ours, 0.5);
    state.counters["program_p90_ms"] = Quantile(ours, 0.9);
    state.counters["xargs_p50_ms"] = Quantile(theirs, 0.5);
    state.counters["xargs_p90_ms"] = Quantile(theirs, 0.9);
    state.counters["p50_ratio"] = Quantile(ours, 0.5) / Quantile(theirs, 0.5);
    state.counters["p90_ratio"] = Quantile(ours, 0.9) / Quantile(theirs, 0.9);
    state.counters["cores"] = UsableCores();
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    state.counters["load"] = load;
}

// 0: through the window; 1: the queue alone, no window.
BENCHMARK(ExitToNextStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The stand-in's place is a setting: kept out of the user's own.
    fs::create_directories(kDir / "config");
    setenv("XDG_CONFIG_HOME", (kDir / "config").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApp app(argc, argv);
    Alert::Intercept(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
