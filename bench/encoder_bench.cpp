// The bundled gogo against Debian's lame program: the same 60-second 44.1 kHz stereo WAV encoded at
// 128 kbit/s CBR by each, alternately, in one run. The counter "ratio" is gogo's time over lame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <numbers>
#include <sndfile.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Something closer to music than a sine, so that LAME's analysis has work to do: a slowly moving
// chord, a beat, and a little noise, different on each side.
void writeTestWav(const std::string& path)
{
    constexpr int rate = 44100;
    constexpr int seconds = 60;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    std::vector<float> block(2 * rate);
    unsigned noise = 12345;
    for (int second = 0; second < seconds; ++second) {
        for (int i = 0; i < rate; ++i) {
            const double t = second + double(i) / rate;
            const double root = 110.0 * std::pow(2.0, (second % 12) / 12.0);
            const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
            double side[2];
            for (int c = 0; c < 2; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double hiss = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
                side[c] = 0.2 * std::sin(2 * std::numbers::pi * root * (c ? 1.5 : 1.0) * t) +
                          0.1 * std::sin(2 * std::numbers::pi * root * 2.52 * t) +
                          0.2 * beat * std::sin(2 * std::numbers::pi * 60.0 * t) + hiss;
            }
            block[size_t(2 * i)] = float(side[0]);
            block[size_t(2 * i + 1)] = float(side[1]);
        }
        sf_writef_float(file, block.data(), rate);
    }
    sf_close(file);
}

// Runs a program to its end, its output thrown away; returns the wall time in seconds.
double timedRun(const std::vector<std::string>& args)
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

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(args[0] + ": cannot start");
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + ": failed");
    return std::chrono::duration<double>(end - start).count();
}

void GogoAgainstLame(benchmark::State& state)
{
    const fs::path dir = ENCODER_BENCH_DIR;
    fs::create_directories(dir);
    const std::string wav = (dir / "sixty-seconds.wav").string();
    writeTestWav(wav);
    const std::vector<std::string> gogo{GOGO_PATH, "-b", "128", wav, (dir / "gogo.mp3").string()};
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

} // namespace

BENCHMARK_MAIN();
