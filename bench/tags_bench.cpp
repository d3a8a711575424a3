// What carrying tags costs: the bundled gogo on the same 60-second 44.1 kHz stereo FLAC, once with
// every tag field filled and once without, alternately, in one run. The counter "ratio" is the
// fastest tagged encode's processor time over the fastest untagged one's. One thread: the tags are
// the same work either way, and the processor time of a file encoded in segments varies by a tenth
// from run to run with how the threads meet, which would hide a cost of 2 %.
#include "TestMusic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeFlac(const std::string& path, const std::vector<std::pair<int, std::string>>& tags)
{
    writeTestMusic(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 60, 4711, tags);
}

// Runs gogo on input; returns the processor time it took (user and system), which the other programs
// on a shared machine disturb less than the wall time.
double encodeSeconds(const std::string& input, const std::string& output)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr))
            _exit(127);
        execl(GOGO_PATH, GOGO_PATH, "-b", "128", "--threads", "1", input.c_str(), output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(input + ": gogo failed");
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void TaggedAgainstUntagged(benchmark::State& state)
{
    const fs::path dir = TAGS_BENCH_DIR;
    fs::create_directories(dir);
    const std::string plain = (dir / "plain.flac").string();
    const std::string tagged = (dir / "tagged.flac").string();
    writeFlac(plain, {});
    writeFlac(tagged, {{SF_STR_TITLE, "A Title Long Enough To Be Realistic"},
                       {SF_STR_ARTIST, "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
                       {SF_STR_ALBUM, "\xe5\xa4\x9c\xe8\xa1\x8c\xe5\x88\x97\xe8\xbb\x8a"},
                       {SF_STR_TRACKNUMBER, "3/12"},
                       {SF_STR_DATE, "2024-05-17"},
                       {SF_STR_GENRE, "Jazz"},
                       {SF_STR_COMMENT, std::string(2000, 'c')}});
    const std::string out = (dir / "out.mp3").string();
    encodeSeconds(plain, out); // both start with the files and libraries in the page cache
    encodeSeconds(tagged, out);

    // The fastest run of each: what other programs on the machine take away only ever adds.
    double taggedBest = 1e9, plainBest = 1e9;
    bool taggedFirst = false;
    for (auto _ : state) {
        taggedFirst = !taggedFirst;
        double taggedTime, plainTime;
        if (taggedFirst) {
            taggedTime = encodeSeconds(tagged, out);
            plainTime = encodeSeconds(plain, out);
        } else {
            plainTime = encodeSeconds(plain, out);
            taggedTime = encodeSeconds(tagged, out);
        }
        taggedBest = std::min(taggedBest, taggedTime);
        plainBest = std::min(plainBest, plainTime);
        state.SetIterationTime(taggedTime);
    }
    state.counters["tagged_s"] = taggedBest;
    state.counters["untagged_s"] = plainBest;
    state.counters["ratio"] = taggedBest / plainBest;
}

BENCHMARK(TaggedAgainstUntagged)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
