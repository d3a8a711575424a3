// Runs of many files with the bundled encoder through the program (its window, its queue, the cores
// shared among several encoders) against Debian's lame program at 128 kbit/s CBR one process per
// core, as `xargs -P CORES` runs it, in the same run:
// - TwentyMinutes: 20 files of 60 s; "ratio" is the program's time over lame's, "limit_ratio" its
//   time over the machine's limit (the serial processor time of the run, from five files encoded alone
//   with one thread, divided by the cores and times 1.19 for a frame's slowdown on a busy machine).
// - Clips: 200 clips of 1 to 3 s; "cpu_share" is the program's own processor time over the
//   encoders'.
// - AlbumTracks: an album of 2 to 5 minute tracks made of a game score's recorded tracks
//   (/usr/share/scummvm/drascula/audio), decoded to WAV first; LongestTracks: the score's 17
//   longest tracks as they are. "bound" is the best ratio the tracks allow.
// - TwoCores: the 20 files of 60 s with this process and its children on two cores (as taskset).
// - LongFiles: 8 files of 20 minutes: "first_ratio" is when the first MP3 was complete over the
//   run's time; "kept_at_68" the MP3s kept by Stop at 68 % of that time, "ended_by_68" those the
//   whole run had encoded by then.
// Each gives "cores" and "load" (the one-minute load average when it ended): other builds on the
// machine change the figures.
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
#include "platform/Platform.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

double Cpu(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

void Finish(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("an encoder failed");
}

// lame on each file, at most `cores` at once, a new one as soon as one ends: xargs -P.
double LamePerCore(const std::vector<std::string>& wavs, const fs::path& out, int cores)
{
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    size_t next = 0;
    int running = 0;
    while (next < wavs.size() || running > 0) {
        while (running < cores && next < wavs.size()) {
            const std::string mp3 = (out / fs::path(wavs[next]).stem()).string() + ".mp3";
            Spawn({LAME_PATH, "-b", "128", "--cbr", wavs[next++], mp3});
            ++running;
        }
        int status = 0;
        if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("lame failed");
        --running;
    }
    return Seconds(start);
}

// Processor time of gogo encoding each file alone on one thread.
double SerialCpu(const std::vector<std::string>& wavs, const fs::path& out)
{
    fs::remove_all(out);
    fs::create_directories(out);
    const double before = Cpu(RUSAGE_CHILDREN);
    for (const std::string& wav : wavs)
        Finish(Spawn({GOGO_PATH, "--threads", "1", "-b", "128", "-o", out.string(), wav}));
    return Cpu(RUSAGE_CHILDREN) - before;
}

struct ProgramRun {
    double seconds = 0;
    double ownCpu = 0;
    double encoderCpu = 0;
};

// The files through the program's window and queue with the bundled encoder, into `out`.
ProgramRun RunProgram(const std::vector<std::string>& wavs, const fs::path& out)
{
    fs::remove_all(out);
    fs::create_directories(out);
    TarnwickApp* app = TarnwickApp::Instance();
    const std::string bundled = DefaultGogoLocation(ThePlatform().ExecutablePath());
    if (!fs::equivalent(bundled, GOGO_PATH))
        throw std::runtime_error("the bundled encoder is not beside the benchmark");
    app->Store().SetGogoLocation(bundled);
    TarnwickWindow window(app->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    window.findChild<OptionsView*>()->SetOutputDir(out.string());
    for (const std::string& wav : wavs)
        window.List()->AddFile(wav);
    QCoreApplication::processEvents();

    ProgramRun run;
    const double own = Cpu(RUSAGE_SELF);
    const double children = Cpu(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    PostMessage(&window, Message(MSG_ENCODE));
    QCoreApplication::processEvents();
    while (window.Queue()->IsEncoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = Seconds(start);
    run.ownCpu = Cpu(RUSAGE_SELF) - own;
    app->SetMainWindow(nullptr);
    // The queue has reaped every encoder when the run ends.
    run.encoderCpu = Cpu(RUSAGE_CHILDREN) - children;
    // The run's summary, answered at once; it tells what went wrong, should anything.
    const QString summary = Alert::Shown().empty() ? QString() : Alert::Shown().back().text.left(600);
    Alert::ForgetShown();
    size_t made = 0;
    for (const auto& entry : fs::directory_iterator(out))
        made += entry.path().extension() == ".mp3";
    if (made != wavs.size() || window.Queue()->EncodedCount() != int(wavs.size()))
        throw std::runtime_error("the run did not encode every file: " + summary.toStdString());
    return run;
}

// The same with the queue alone, no window: what the window costs is the difference.
ProgramRun RunQueueAlone(const std::vector<std::string>& wavs, const fs::path& out)
{
    fs::remove_all(out);
    fs::create_directories(out);
    ListEntries entries;
    entries.Append(std::vector<std::string>(wavs));
    EncodeQueue queue(ThePlatform(), entries);
    EncoderOptions options;
    options.outputDir = out.string();
    ProgramRun run;
    const double own = Cpu(RUSAGE_SELF);
    const double children = Cpu(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    queue.Start(GOGO_PATH, options, {}, UsableCores());
    while (queue.IsEncoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = Seconds(start);
    run.ownCpu = Cpu(RUSAGE_SELF) - own;
    run.encoderCpu = Cpu(RUSAGE_CHILDREN) - children;
    return run;
}

const fs::path kDir = RUN_BENCH_DIR;

std::vector<std::string> MakeMusic(const std::string& name, int count, int (*seconds)(int))
{
    const fs::path dir = kDir / name;
    fs::create_directories(dir);
    std::vector<std::string> wavs;
    for (int i = 0; i < count; ++i) {
        wavs.push_back((dir / (name + "-" + std::to_string(i) + ".wav")).string());
        if (!fs::exists(wavs.back()))
            writeTestMusic(wavs.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, seconds(i), 500u + unsigned(i));
    }
    return wavs;
}

const fs::path kScore = "/usr/share/scummvm/drascula/audio";

// The score's tracks (78 s to 3.3 min, 35 min in all), in the order of their numbers, with length.
std::vector<std::pair<fs::path, double>> ScoreTracks()
{
    std::vector<std::pair<int, std::pair<fs::path, double>>> tracks;
    for (const auto& entry : fs::directory_iterator(kScore)) {
        SF_INFO info{};
        if (entry.path().extension() != ".ogg")
            continue;
        if (SNDFILE* in = sf_open(entry.path().c_str(), SFM_READ, &info)) {
            const int number = std::atoi(entry.path().stem().string().c_str() + 5); // "trackN"
            tracks.push_back({number, {entry.path(), double(info.frames) / info.samplerate}});
            sf_close(in);
        }
    }
    std::sort(tracks.begin(), tracks.end());
    std::vector<std::pair<fs::path, double>> inOrder;
    for (const auto& [number, track] : tracks)
        inOrder.push_back(track);
    return inOrder;
}

// Decodes `parts` one after another into one 16-bit WAV, once.
std::string Decoded(const fs::path& wav, const std::vector<fs::path>& parts)
{
    if (fs::exists(wav))
        return wav.string();
    const fs::path partial = wav.string() + ".part";
    SNDFILE* out = nullptr;
    for (const fs::path& part : parts) {
        SF_INFO info{};
        SNDFILE* in = sf_open(part.c_str(), SFM_READ, &info);
        if (!in)
            throw std::runtime_error(part.string() + ": cannot decode it");
        if (!out) {
            SF_INFO outInfo = info;
            outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            out = sf_open(partial.c_str(), SFM_WRITE, &outInfo);
            if (!out)
                throw std::runtime_error(wav.string() + ": cannot write it");
        }
        std::vector<float> block(4096 * size_t(info.channels));
        for (sf_count_t got; (got = sf_readf_float(in, block.data(), 4096)) > 0;)
            sf_writef_float(out, block.data(), got);
        sf_close(in);
    }
    sf_close(out);
    fs::rename(partial, wav);
    return wav.string();
}

struct Tracks {
    std::vector<std::string> wavs;
    double total = 0;   // seconds
    double longest = 0; // seconds
};

// An album as the peers' users rip one, 12 to 20 tracks of 2 to 5 minutes: the score's tracks in
// order, each album track joining the next ones until it lasts at least two and a half minutes
// (the score has no track that long; joined, they are still recorded music).
Tracks Album()
{
    const fs::path dir = kDir / "album-joined";
    fs::create_directories(dir);
    Tracks album;
    std::vector<fs::path> parts;
    double length = 0;
    const auto close = [&] {
        album.wavs.push_back(
            Decoded(dir / ("side-" + std::to_string(album.wavs.size() + 1) + ".wav"), parts));
        album.total += length;
        album.longest = std::max(album.longest, length);
        parts.clear();
        length = 0;
    };
    for (const auto& [track, seconds] : ScoreTracks()) {
        if (length > 0 && length + seconds > 300 && length >= 120)
            close();
        parts.push_back(track);
        length += seconds;
        if (length >= 150)
            close();
    }
    if (!parts.empty())
        close();
    return album;
}

// The score's 17 longest tracks (1.3 to 3.3 minutes), in the order of their names, each on its own.
Tracks LongestScoreTracks()
{
    const fs::path dir = kDir / "album";
    fs::create_directories(dir);
    std::vector<std::pair<fs::path, double>> tracks = ScoreTracks();
    std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    tracks.resize(std::min<size_t>(tracks.size(), 17));
    std::sort(tracks.begin(), tracks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Tracks chosen;
    for (const auto& [track, seconds] : tracks) {
        chosen.wavs.push_back(Decoded(dir / (track.stem().string() + ".wav"), {track}));
        chosen.total += seconds;
        chosen.longest = std::max(chosen.longest, seconds);
    }
    return chosen;
}

void Report(benchmark::State& state, const ProgramRun& program, double lame, int cores)
{
    state.counters["cores"] = cores;
    state.counters["program_s"] = program.seconds;
    state.counters["lame_s"] = lame;
    state.counters["ratio"] = program.seconds / lame;
    state.counters["cpu_share"] = program.ownCpu / program.encoderCpu;
    state.counters["own_ms"] = 1000 * program.ownCpu;
    state.counters["encoders_ms"] = 1000 * program.encoderCpu;
    state.counters["load"] = LoadAverage();
}

// One pass of each, the order turned every other iteration; the figures of the iteration whose ratio
// is the median (the higher of the two middle ones), since the machine's other work moves single runs.
template <typename Extra>
void Compare(benchmark::State& state, const std::vector<std::string>& wavs, int cores, Extra extra)
{
    std::vector<std::pair<ProgramRun, double>> passes;
    bool programFirst = false;
    for (auto _ : state) {
        programFirst = !programFirst;
        ProgramRun program;
        double lame = 0;
        if (programFirst) {
            program = RunProgram(wavs, kDir / "out-program");
            lame = LamePerCore(wavs, kDir / "out-lame", cores);
        } else {
            lame = LamePerCore(wavs, kDir / "out-lame", cores);
            program = RunProgram(wavs, kDir / "out-program");
        }
        passes.emplace_back(program, lame);
        state.SetIterationTime(program.seconds);
    }
    std::sort(passes.begin(), passes.end(), [](const auto& a, const auto& b) {
        return a.first.seconds / a.second < b.first.seconds / b.second;
    });
    const auto& [program, lame] = passes[passes.size() / 2];
    Report(state, program, lame, cores);
    extra(program);
}

void TwentyMinutes(benchmark::State& state)
{
    const std::vector<std::string> wavs = MakeMusic("minute", 20, [](int) { return 60; });
    const int cores = UsableCores();
    const double serial = SerialCpu({wavs.begin(), wavs.begin() + 5}, kDir / "out-serial") * 4;
    const double limit = serial / cores * 1.19;
    Compare(state, wavs, cores, [&](const ProgramRun& program) {
        state.counters["limit_s"] = limit;
        state.counters["limit_ratio"] = program.seconds / limit;
    });
}

void Clips(benchmark::State& state)
{
    const std::vector<std::string> wavs = MakeMusic("clip", 200, [](int i) { return 1 + i % 3; });
    Compare(state, wavs, UsableCores(), [](const ProgramRun&) {});
}

void ClipsQueueAlone(benchmark::State& state)
{
    const std::vector<std::string> wavs = MakeMusic("clip", 200, [](int i) { return 1 + i % 3; });
    ProgramRun run;
    for (auto _ : state) {
        run = RunQueueAlone(wavs, kDir / "out-queue");
        state.SetIterationTime(run.seconds);
    }
    state.counters["cpu_share"] = run.ownCpu / run.encoderCpu;
    state.counters["own_ms"] = 1000 * run.ownCpu;
    state.counters["load"] = LoadAverage();
}

// "bound": the best ratio there can be, every core busy to the end against lame's one per core
// waiting only for the longest track.
void CompareTracks(benchmark::State& state, const Tracks& tracks)
{
    if (tracks.wavs.size() < 12) {
        state.SkipWithError("fewer than 12 tracks");
        return;
    }
    const int cores = UsableCores();
    Compare(state, tracks.wavs, cores, [&](const ProgramRun&) {
        state.counters["tracks"] = double(tracks.wavs.size());
        state.counters["longest_s"] = tracks.longest;
        state.counters["total_s"] = tracks.total;
        state.counters["bound"] = tracks.total / cores / tracks.longest;
    });
}

void AlbumTracks(benchmark::State& state)
{
    CompareTracks(state, Album());
}

void LongestTracks(benchmark::State& state)
{
    CompareTracks(state, LongestScoreTracks());
}

void TwoCores(benchmark::State& state)
{
    const std::vector<std::string> wavs = MakeMusic("minute", 20, [](int) { return 60; });
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, set = 0; cpu < CPU_SETSIZE && set < 2; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++set;
        }
    }
    sched_setaffinity(0, sizeof two, &two);
    Compare(state, wavs, UsableCores(), [](const ProgramRun&) {});
    sched_setaffinity(0, sizeof all, &all);
}

struct LongRun {
    double seconds = 0;
    double firstMp3 = -1;      // when the first file was encoded
    std::vector<double> mp3At; // when each file was encoded, in the order they were
    int mp3s = 0;
};

// The files through the program's window; with `stopAfter` (seconds) Stop is pressed then.
LongRun RunLong(const std::vector<std::string>& wavs, const fs::path& out, double stopAfter)
{
    fs::remove_all(out);
    fs::create_directories(out);
    TarnwickApp* app = TarnwickApp::Instance();
    app->Store().SetGogoLocation(DefaultGogoLocation(ThePlatform().ExecutablePath()));
    TarnwickWindow window(app->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    window.findChild<OptionsView*>()->SetOutputDir(out.string());
    for (const std::string& wav : wavs)
        window.List()->AddFile(wav);
    QCoreApplication::processEvents();
    LongRun run;
    const auto start = Clock::now();
    QObject::connect(window.Queue(), &EncodeQueue::FileEnded, &window, [&](const std::string&, FileEnd how) {
        if (how != FileEnd::Encoded)
            return;
        run.mp3At.push_back(Seconds(start));
        if (run.firstMp3 < 0)
            run.firstMp3 = run.mp3At.back();
    });
    if (stopAfter > 0)
        QTimer::singleShot(int(stopAfter * 1000), &window,
                           [&window] { PostMessage(&window, Message(MSG_STOP_ENCODING)); });
    PostMessage(&window, Message(MSG_ENCODE));
    QCoreApplication::processEvents();
    while (window.Queue()->IsEncoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = Seconds(start);
    app->SetMainWindow(nullptr);
    Alert::ForgetShown();
    for (const auto& entry : fs::directory_iterator(out))
        run.mp3s += entry.path().extension() == ".mp3";
    return run;
}

// 8 files of 20 minutes: how soon the first MP3 is complete, over the run's time, and how many MP3s
// Stop pressed at 68 % of the run's time keeps; "ended_by_68" is how many the whole run had encoded
// by then, which the machine's other work moves less than the second run.
void LongFiles(benchmark::State& state)
{
    const std::vector<std::string> wavs = MakeMusic("long", 8, [](int) { return 1200; });
    LongRun whole, stopped;
    for (auto _ : state) {
        whole = RunLong(wavs, kDir / "out-long", -1);
        stopped = RunLong(wavs, kDir / "out-long", 0.68 * whole.seconds);
        state.SetIterationTime(whole.seconds);
    }
    state.counters["cores"] = UsableCores();
    state.counters["run_s"] = whole.seconds;
    state.counters["first_mp3_s"] = whole.firstMp3;
    state.counters["first_ratio"] = whole.firstMp3 / whole.seconds;
    state.counters["mp3s"] = whole.mp3s;
    state.counters["kept_at_68"] = stopped.mp3s;
    state.counters["ended_by_68"] = double(std::count_if(
        whole.mp3At.begin(), whole.mp3At.end(), [&](double at) { return at <= 0.68 * whole.seconds; }));
    state.counters["load"] = LoadAverage();
}

BENCHMARK(TwentyMinutes)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Clips)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipsQueueAlone)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(AlbumTracks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LongestTracks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(TwoCores)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LongFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApp app(argc, argv);
    Alert::Intercept(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
