// Planning where a run's MP3s go and which would write one file: 100 000 entries in 10 000 folders
// mirrored below the output folder, against the same list planned flat into the output folder, in
// the same run ("ratio" = mirrored / flat; "seconds" the mirrored plan's time). And the whole of the
// checks before a run of 1 000 000 entries against reading their list file ("ratio"), with what
// the window itself spends before the checks go off its thread ("answer_ms"), and the checks with
// every entry's length measured after them, as the window has them measured ("with_lengths_ratio").
#include "core/ListFile.h"
#include "core/OutputLayout.h"
#include "core/RunChecks.h"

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

void BM_ChecksAgainstReadingTheList(benchmark::State& state)
{
    constexpr int kEntries = 1000000;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarnwick-checks-bench";
    std::filesystem::create_directories(folder / "Music");
    const std::string list = (folder / "big.twl").string();
    {
        std::ofstream out(list, std::ios::binary);
        out << kListHeader;
        char path[200];
        for (int i = 0; i < kEntries; ++i) {
            // 1 000 folders of 1 000 sources beside which no MP3 is yet.
            std::snprintf(path, sizeof path, "0;%s/Music/Album %03d/%06d Some Track.wav\n", folder.c_str(),
                          i / 1000, i);
            out << path;
        }
    }
    for (int album = 0; album < 1000; album += 2)
        std::filesystem::create_directories(folder / "Music" /
                                            ("Album " + std::to_string(1000 + album).substr(1)));
    double reading = 0, checking = 0, answering = 0, weighing = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::string> entries;
        if (ReadListFile(list, &entries) != 0 || entries.size() != size_t(kEntries))
            state.SkipWithError("the list could not be read");
        reading += Seconds(start);

        // The window copies the list and hands it over.
        start = Clock::now();
        std::vector<std::string> copy = entries;
        answering += Seconds(start);

        start = Clock::now();
        const OutputLayout layout(OutputPlace::BesideSource, "", copy);
        RunCheckProgress progress;
        const RunCheckResult result = CheckRun(copy, layout, false, &progress);
        const double seconds = Seconds(start);
        checking += seconds;
        state.SetIterationTime(seconds);
        if (!result.collisions.empty() || !result.existing.empty() || progress.done != 2 * copy.size())
            state.SkipWithError("the checks found what is not there");
        // Then each entry's length, which the window has measured with the checks.
        start = Clock::now();
        if (WeighEntries(copy, int(std::thread::hardware_concurrency())).size() != copy.size())
            state.SkipWithError("not every entry was weighed");
        weighing += Seconds(start);
    }
    std::filesystem::remove_all(folder);
    state.counters["ratio"] = checking / reading;
    state.counters["with_lengths_ratio"] = (checking + weighing) / reading;
    state.counters["answer_ms"] = 1000 * answering / double(state.iterations());
    state.counters["read_s"] = reading / double(state.iterations());
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_ChecksAgainstReadingTheList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
