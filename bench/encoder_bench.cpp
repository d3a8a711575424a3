// The bundled gogo against Debian's lame program, all at 128 kbit/s CBR on 44.1 kHz stereo WAVs:
// - GogoAgainstLame: one 60-second file, gogo (one thread) and lame alternately; "ratio" is gogo's time
//   over lame's.
// - AgainstOneThread: one file, gogo with every core against gogo --threads 1 ("identical" is 1 when
//   both wrote the same file): recorded music of 1, 4 and 20 minutes, whose "speedup" should reach
//   "goal" (min(6, 0.6 x cores) at 4 minutes, min(8, 0.8 x cores) at 20); -nopsy and pink noise, where
//   encoders agree slowest, at least 1; and 60 and 120 minutes at 320 kbit/s, whose peak memory should
//   stay within "rss_limit_MB" (serial's + 4 MB per thread). "load" is the load average at the start;
//   "to_limit" is the parallel time over one thread's CPU time spread over the cores, "cpu_ratio" the
//   CPU time segmenting takes against one thread's.
// - PooledAgainstOneThread: 120 minutes at 320 kbit/s as Tarnwick starts gogo (--threads 1 and a pool
//   of cores, empty or holding half the cores): rss_pooled_MB within rss_limit_MB.
// - TwentyFiles: 20 different 60-second files, gogo one after another against lame one process per core
//   at once (the best a front end that runs encoders side by side can do); "ratio" should be at most 1.
// Every figure depends on the load: run it on an otherwise idle machine.
#include "TestMusic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

// Waits for a child; returns its peak resident memory in bytes. Not the rusage's figure: a spawned child
// is counted with its parent's memory until it runs the program, so /proc's peak of the program's own,
// read until it ends.
double finish(pid_t pid, const std::string& name, double* cpuSeconds = nullptr)
{
    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    double peak = 0;
    int status = 0;
    rusage usage{};
    for (;;) {
        std::ifstream file(statusPath);
        for (std::string line; std::getline(file, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::max(peak, std::stod(line.substr(6)) * 1024.0);
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        usleep(2000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(name + ": failed");
    if (cpuSeconds)
        *cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return peak;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a program to its end, its output thrown away; returns the wall time in seconds.
double timedRun(const std::vector<std::string>& args, double* peakMemory = nullptr,
                double* cpuSeconds = nullptr)
{
    const auto begin = std::chrono::steady_clock::now();
    const double memory = finish(start(args), args[0], cpuSeconds);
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

enum class Material { RecordedMusic, PinkNoise, MadeMusic };

// One file, gogo on every core against gogo --threads 1, both alternately in each iteration.
void AgainstOneThread(benchmark::State& state, Material material, int seconds,
                      std::vector<std::string> options, double goalCap, double goalPerCore)
{
    const fs::path dir = ENCODER_BENCH_DIR;
    fs::create_directories(dir);
    const char* kind = material == Material::RecordedMusic ? "music"
                       : material == Material::PinkNoise   ? "pink"
                                                           : "made";
    const std::string wav = (dir / (std::string(kind) + std::to_string(seconds) + ".wav")).string();
    if (!fs::exists(wav)) {
        if (material == Material::RecordedMusic)
            writeRecordedMusic(wav, seconds);
        else if (material == Material::PinkNoise)
            writePinkNoise(wav, seconds);
        else
            writeTestWav(wav, seconds);
    }
    const std::string serialMp3 = (dir / "serial.mp3").string(),
                      parallelMp3 = (dir / "parallel.mp3").string();
    std::vector<std::string> serial{GOGO_PATH, "--threads", "1"}, parallel{GOGO_PATH};
    for (const std::string& option : options) {
        serial.push_back(option);
        parallel.push_back(option);
    }
    serial.insert(serial.end(), {wav, serialMp3});
    parallel.insert(parallel.end(), {wav, parallelMp3});
    double load[1] = {0};
    getloadavg(load, 1);
    timedRun(parallel); // the WAV into the page cache
    const int cores = usableCores();

    double serialTotal = 0, parallelTotal = 0, serialMemory = 0, parallelMemory = 0, serialCpu = 0,
           parallelCpu = 0;
    bool identical = true;
    for (auto _ : state) {
        double memory = 0, cpu = 0;
        serialTotal += timedRun(serial, &memory, &cpu);
        serialCpu += cpu;
        serialMemory = std::max(serialMemory, memory);
        const double time = timedRun(parallel, &memory, &cpu);
        parallelCpu += cpu;
        parallelMemory = std::max(parallelMemory, memory);
        parallelTotal += time;
        state.SetIterationTime(time);
        identical = identical && readAll(serialMp3) == readAll(parallelMp3);
    }
    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["cores"] = cores;
    state.counters["load"] = load[0];
    state.counters["serial_s"] = serialTotal / double(state.iterations());
    state.counters["parallel_s"] = parallelTotal / double(state.iterations());
    state.counters["speedup"] = serialTotal / parallelTotal;
    // The machine's limit is one thread's CPU time spread over every core: how far above it the
    // parallel encode ends, and how much more CPU time it takes than one thread.
    state.counters["to_limit"] = parallelTotal / (serialCpu / cores);
    state.counters["cpu_ratio"] = parallelCpu / serialCpu;
    state.counters["goal"] = std::min(goalCap, std::max(1.0, goalPerCore * cores));
    state.counters["identical"] = identical ? 1 : 0;
    state.counters["rss_serial_MB"] = serialMemory / megabyte;
    state.counters["rss_parallel_MB"] = parallelMemory / megabyte;
    state.counters["rss_limit_MB"] = (serialMemory + 4 * megabyte * cores) / megabyte;
}

// Recorded music of one, four and twenty minutes: the longer, the nearer to one encoder per core.
BENCHMARK_CAPTURE(AgainstOneThread, Music1Min, Material::RecordedMusic, 60, {"-b", "128"}, 1.0, 0.0)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgainstOneThread, Music4Min, Material::RecordedMusic, 240, {"-b", "128"}, 6.0, 0.6)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgainstOneThread, Music20Min, Material::RecordedMusic, 1200, {"-b", "128"}, 8.0, 0.8)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
// Where encoders are slow to agree: never slower than one thread.
BENCHMARK_CAPTURE(AgainstOneThread, Music4MinNoPsy, Material::RecordedMusic, 240, {"-b", "128", "-nopsy"},
                  1.0, 0.0)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgainstOneThread, PinkNoise10Min, Material::PinkNoise, 600, {"-b", "128"}, 1.0, 0.0)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgainstOneThread, PinkNoise10MinNoPsy, Material::PinkNoise, 600, {"-b", "128", "-nopsy"},
                  1.0, 0.0)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
// Memory held whatever the length: rss_parallel_MB within rss_limit_MB (serial's and 4 MB a thread).
BENCHMARK_CAPTURE(AgainstOneThread, Long60Min, Material::MadeMusic, 3600, {"-b", "320"}, 1.0, 0.0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgainstOneThread, Long120Min, Material::MadeMusic, 7200, {"-b", "320"}, 1.0, 0.0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// As Tarnwick starts gogo: --threads 1 and a pool of cores, empty, or holding half the cores; peak
// memory against --threads 1 (rss_limit_MB: serial's and 4 MB for each thread the pool may give).
void PooledAgainstOneThread(benchmark::State& state, int seconds, int poolCores)
{
    const fs::path dir = ENCODER_BENCH_DIR;
    fs::create_directories(dir);
    const std::string wav = (dir / ("made" + std::to_string(seconds) + ".wav")).string();
    if (!fs::exists(wav))
        writeTestWav(wav, seconds);
    const std::string fifo = (dir / "cores").string();
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0)
        throw std::runtime_error(fifo + ": cannot make it");
    const int pool = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string serialMp3 = (dir / "serial.mp3").string(), pooledMp3 = (dir / "pooled.mp3").string();
    const std::vector<std::string> serial{GOGO_PATH, "--threads", "1", "-b", "320", wav, serialMp3};
    const std::vector<std::string> pooled{GOGO_PATH, "--threads", "1", "--core-pool", fifo,
                                          "-b",      "320",       wav, pooledMp3};
    double load[1] = {0};
    getloadavg(load, 1);
    const int cores = usableCores();
    double serialTotal = 0, pooledTotal = 0, serialMemory = 0, pooledMemory = 0;
    bool identical = true;
    for (auto _ : state) {
        double memory = 0;
        serialTotal += timedRun(serial, &memory);
        serialMemory = std::max(serialMemory, memory);
        const std::string bytes(size_t(poolCores), '+');
        if (!bytes.empty() && write(pool, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            throw std::runtime_error(fifo + ": cannot fill it");
        const double time = timedRun(pooled, &memory);
        char back[4096];
        while (read(pool, back, sizeof back) > 0) {
        }
        pooledMemory = std::max(pooledMemory, memory);
        pooledTotal += time;
        state.SetIterationTime(time);
        identical = identical && readAll(serialMp3) == readAll(pooledMp3);
    }
    close(pool);
    constexpr double megabyte = 1024.0 * 1024.0;
    state.counters["cores"] = cores;
    state.counters["load"] = load[0];
    state.counters["speedup"] = serialTotal / pooledTotal;
    state.counters["identical"] = identical ? 1 : 0;
    state.counters["rss_serial_MB"] = serialMemory / megabyte;
    state.counters["rss_pooled_MB"] = pooledMemory / megabyte;
    state.counters["rss_limit_MB"] = (serialMemory + 4 * megabyte * (1 + poolCores)) / megabyte;
}

BENCHMARK_CAPTURE(PooledAgainstOneThread, EmptyPool120Min, 7200, 0)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PooledAgainstOneThread, HalfPool120Min, 7200, usableCores() / 2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
