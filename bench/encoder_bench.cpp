// The bundled gogo against Debian's lame program, all at 128 kbit/s CBR on 44.1 kHz stereo WAVs:
// - GogoAgainstLame: one 60-second file, gogo (one thread) and lame alternately; "ratio" is gogo's time
//   over lame's.
// - OneLongFile: a 20-minute file, gogo with every core against gogo --threads 1; "speedup" should reach
//   "goal" (min(8, 0.8 x usable cores)), "identical" is 1 when both wrote the same file, and the parallel
//   encode's peak memory should stay within "rss_limit_MB" (serial's + the MP3 + 2 MB per thread).
// - TwentyFiles: 20 different 60-second files, gogo one after another against lame one process per core
//   at once (the best a front end that runs encoders side by side can do); "ratio" should be at most 1.
// Every figure depends on the load: run it on an otherwise idle machine.
#include "TestMusic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sched.h>
#include <sndfile.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void writeTestWav(const std::string& path, int seconds = 60, unsigned seed = 12345)
{
    writeTestMusic(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, seconds, seed);
}

pid_t start(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    std::vector<std::string> storage(args);
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(args[0] + ": cannot start");
    return pid;
}

// Waits for a child; returns its peak resident memory in bytes.
double finish(pid_t pid, const std::string& name)
{
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(name + ": failed");
    return double(usage.ru_maxrss) * 1024.0;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a program to its end, its output thrown away; returns the wall time in seconds.
double timedRun(const std::vector<std::string>& args, double* peakMemory = nullptr)
{
    const auto begin = std::chrono::steady_clock::now();
    const double memory = finish(start(args), args[0]);
    if (peakMemory)
        *peakMemory = memory;
    return seconds(begin);
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return CPU_COUNT(&set);
}

void GogoAgainstLame(benchmark::State& state)
{
    const fs::path dir = ENCODER_BENCH_DIR;
    fs::create_directories(dir);
    const std::string wav = (dir / "sixty-seconds.wav").string();
    writeTestWav(wav);
    const std::vector<std::string> gogo{
        GOGO_PATH, "--threads", "1", "-b", "128", wav, (dir / "gogo.mp3").string()};
    const std::vector<std::string> lame{LAME_PATH, "-b", "128", "--cbr", wav, (dir / "lame.mp3").string()};
    // Once each first, so both start with the WAV and the libraries in the page cache.
    timedRun(gogo);
    timedRun(lame);

    double gogoTotal = 0, lameTotal = 0;
    bool gogoFirst = false;
    for (auto _ : state) {
        gogoFirst = !gogoFirst; // alternate the order, so that neither always runs after the other
        double gogoTime, lameTime;
        if (gogoFirst) {
            gogoTime = timedRun(gogo);
            lameTime = timedRun(lame);
        } else {
            lameTime = timedRun(lame);
            gogoTime = timedRun(gogo);
        }
        gogoTotal += gogoTime;
        lameTotal += lameTime;
        state.SetIterationTime(gogoTime);
    }
    const double runs = double(state.iterations());
    state.counters["gogo_s"] = gogoTotal / runs;
    state.counters["lame_s"] = lameTotal / runs;
    state.counters["ratio"] = gogoTotal / lameTotal;
}

BENCHMARK(GogoAgainstLame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void OneLongFile(benchmark::State& state)
{
    const fs::path dir = ENCODER_BENCH_DIR;
    fs::create_directories(dir);
    const std::string wav = (dir / "twenty-minutes.wav").string();
    writeTestWav(wav, 20 * 60);
    const std::string serialMp3 = (dir / "serial.mp3").string(),
                      parallelMp3 = (dir / "parallel.mp3").string();
    const std::vector<std::string> serial{GOGO_PATH, "--threads", "1", "-b", "128", wav, serialMp3};
    const std::vector<std::string> parallel{GOGO_PATH, "-b", "128", wav, parallelMp3};
    timedRun(parallel); // the WAV into the page cache

    double serialTotal = 0, parallelTotal = 0, serialMemory = 0, parallelMemory = 0;
    for (auto _ : state) {
        double memory = 0;
        serialTotal += timedRun(serial, &memory);
        serialMemory = std::max(serialMemory, memory);
        const double time = timedRun(parallel, &memory);
        parallelMemory = std::max(parallelMemory, memory);
        parallelTotal += time;
        state.SetIterationTime(time);
    }
    const int cores = usableCores();
    const double mp3Size = double(fs::file_size(parallelMp3));
    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["cores"] = cores;
    state.counters["serial_s"] = serialTotal / double(state.iterations());
    state.counters["parallel_s"] = parallelTotal / double(state.iterations());
    state.counters["speedup"] = serialTotal / parallelTotal;
    state.counters["goal"] = std::min(8.0, 0.8 * cores);
    state.counters["identical"] = readAll(serialMp3) == readAll(parallelMp3) ? 1 : 0;
    state.counters["rss_serial_MB"] = serialMemory / megabyte;
    state.counters["rss_parallel_MB"] = parallelMemory / megabyte;
    state.counters["rss_limit_MB"] = (serialMemory + mp3Size + 2 * megabyte * cores) / megabyte;
}

BENCHMARK(OneLongFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void TwentyFiles(benchmark::State& state)
{
    const fs::path dir = fs::path(ENCODER_BENCH_DIR) / "twenty";
    fs::create_directories(dir);
    std::vector<std::string> wavs;
    for (unsigned i = 0; i < 20; ++i) {
        wavs.push_back((dir / ("take" + std::to_string(i) + ".wav")).string());
        writeTestWav(wavs.back(), 60, 1000 + i);
    }
    const auto mp3 = [&](size_t i, const char* who) {
        return (dir / (std::string(who) + std::to_string(i) + ".mp3")).string();
    };
    const int cores = usableCores();
    const auto runGogo = [&] {
        const auto begin = std::chrono::steady_clock::now();
        for (size_t i = 0; i < wavs.size(); ++i)
            timedRun({GOGO_PATH, "-b", "128", wavs[i], mp3(i, "gogo")});
        return seconds(begin);
    };
    const auto runLame = [&] {
        const auto begin = std::chrono::steady_clock::now();
        std::vector<pid_t> running;
        for (size_t i = 0; i < wavs.size(); ++i) {
            if (int(running.size()) == cores) {
                finish(running.front(), LAME_PATH);
                running.erase(running.begin());
            }
            running.push_back(start({LAME_PATH, "-b", "128", "--cbr", wavs[i], mp3(i, "lame")}));
        }
        for (const pid_t pid : running)
            finish(pid, LAME_PATH);
        return seconds(begin);
    };
    runGogo(); // the WAVs into the page cache
    double gogoTotal = 0, lameTotal = 0;
    bool gogoFirst = false;
    for (auto _ : state) {
        gogoFirst = !gogoFirst;
        double gogoTime, lameTime;
        if (gogoFirst) {
            gogoTime = runGogo();
            lameTime = runLame();
        } else {
            lameTime = runLame();
            gogoTime = runGogo();
        }
        gogoTotal += gogoTime;
        lameTotal += lameTime;
        state.SetIterationTime(gogoTime);
    }
    state.counters["cores"] = cores;
    state.counters["gogo_s"] = gogoTotal / double(state.iterations());
    state.counters["lame_s"] = lameTotal / double(state.iterations());
    state.counters["ratio"] = gogoTotal / lameTotal;
}

BENCHMARK(TwentyFiles)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
