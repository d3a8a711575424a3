// Planning where a run's MP3s go and which would write one file: 100 000 entries in 10 000 folders
// mirrored below the output folder, against the same list planned flat into the output folder, in
// the same run. "ratio" = mirrored / flat; "seconds" the mirrored plan's time.
#include "core/OutputLayout.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// 1 000 artists of 10 albums of 10 tracks, every track name its own so that neither plan collides.
std::vector<std::string> Collection()
{
    std::vector<std::string> entries;
    entries.reserve(100000);
    char path[160];
    for (int i = 0; i < 100000; ++i) {
        std::snprintf(path, sizeof path, "/home/listener/Music/Artist %04d/Album %02d/%06d Some Track.wav",
                      i / 100, i / 10 % 10, i);
        entries.emplace_back(path);
    }
    return entries;
}

double LoadAverage()
{
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

void BM_KeepFoldersAgainstFlat(benchmark::State& state)
{
    const std::vector<std::string> entries = Collection();
    const std::string out = std::filesystem::temp_directory_path() / "tarnwick-layout-bench";
    std::filesystem::create_directories(out);
    double mirrored = 0, flat = 0;
    size_t collisions = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const OutputLayout flatLayout(OutputPlace::InFolder, out, entries);
        collisions += CollidingOutputs(entries, flatLayout).size();
        flat += Seconds(start);

        start = Clock::now();
        const OutputLayout layout(OutputPlace::KeepFolders, out, entries);
        collisions += CollidingOutputs(entries, layout).size();
        const double seconds = Seconds(start);
        mirrored += seconds;
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(out);
    if (collisions != 0)
        state.SkipWithError("the plans found collisions where there are none");
    state.counters["ratio"] = mirrored / flat;
    state.counters["seconds"] = mirrored / double(state.iterations());
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_KeepFoldersAgainstFlat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
