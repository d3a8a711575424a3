// What carrying tags costs. TaggedAgainstUntagged: the bundled gogo on the same 60-second 44.1 kHz
// stereo FLAC, once with every field a tagger fills and a 500 kB front cover and once without,
// alternately, in one run; "ratio" is the fastest tagged encode's processor time over the fastest
// untagged one's. One thread: the tags are the same work either way, and the processor time of a file
// encoded in segments varies by a tenth from run to run with how the threads meet, which would hide a
// cost of 2 %. LinkingTagLib: what TagLib would cost every start if the encoder linked it, rather than
// loading it for a source with tags: a 0.1-second untagged WAV encoded by gogo as it is against gogo
// with TagLib loaded at start-up; "ratio" is the median wall time without over the median with.
// ManyFields: the tag module's reading of a tag with 25 000, 50 000 and 100 000 distinct fields, in
// this process; "ratio" is the time per field at the most over that at the fewest.
#include "EveryComment.h"
#include "Id3Tag.h"
#include "TestMusic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <flacfile.h>
#include <flacpicture.h>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xiphcomment.h>

namespace {

namespace fs = std::filesystem;

struct Run {
    double cpuSeconds = 0;
    double wallSeconds = 0;
};

// Runs gogo on input, with extra environment entries; its processor time (user and system) is what the
// other programs on a shared machine disturb least.
Run runGogo(const std::string& input, const std::string& output,
            const std::vector<std::string>& environment = {})
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stderr))
            _exit(127);
        for (const std::string& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        execl(GOGO_PATH, GOGO_PATH, "-b", "128", "--threads", "1", input.c_str(), output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(input + ": gogo failed");
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), wall};
}

// Every field players show, as taggers write them into FLAC, a long comment and a front cover of 500 kB.
void tagEveryField(const std::string& path)
{
    TagLib::FLAC::File file(path.c_str());
    TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
    addEveryComment(comment);
    comment->addField("COMMENT", TagLib::String(std::string(2000, 'c')), false);
    std::string cover = "\xff\xd8\xff\xe0";
    for (unsigned i = 0; cover.size() < 500 * 1000; ++i)
        cover += char(i * 2654435761u >> 24);
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setData(TagLib::ByteVector(cover.data(), static_cast<unsigned>(cover.size())));
    file.addPicture(picture);
    if (!file.save())
        throw std::runtime_error(path + ": cannot tag");
}

void TaggedAgainstUntagged(benchmark::State& state)
{
    const fs::path dir = TAGS_BENCH_DIR;
    fs::create_directories(dir);
    const std::string plain = (dir / "plain.flac").string();
    const std::string tagged = (dir / "tagged.flac").string();
    writeTestMusic(plain, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 60, 4711);
    fs::copy_file(plain, tagged, fs::copy_options::overwrite_existing);
    tagEveryField(tagged);
    const std::string out = (dir / "out.mp3").string();
    runGogo(plain, out); // both start with the files and libraries in the page cache
    runGogo(tagged, out);

    // The fastest run of each: what other programs on the machine take away only ever adds.
    double taggedBest = 1e9, plainBest = 1e9;
    bool taggedFirst = false;
    for (auto _ : state) {
        taggedFirst = !taggedFirst;
        double taggedTime, plainTime;
        if (taggedFirst) {
            taggedTime = runGogo(tagged, out).cpuSeconds;
            plainTime = runGogo(plain, out).cpuSeconds;
        } else {
            plainTime = runGogo(plain, out).cpuSeconds;
            taggedTime = runGogo(tagged, out).cpuSeconds;
        }
        taggedBest = std::min(taggedBest, taggedTime);
        plainBest = std::min(plainBest, plainTime);
        state.SetIterationTime(taggedTime);
    }
    state.counters["tagged_s"] = taggedBest;
    state.counters["untagged_s"] = plainBest;
    state.counters["ratio"] = taggedBest / plainBest;
    state.counters["goal"] = 1.02;
}

void LinkingTagLib(benchmark::State& state)
{
    const fs::path dir = TAGS_BENCH_DIR;
    fs::create_directories(dir);
    const std::string input = (dir / "tiny.wav").string();
    const std::string out = (dir / "tiny.mp3").string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(input.c_str(), SFM_WRITE, &info);
    const std::vector<short> samples(2 * 4410, 1000);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    const std::vector<std::string> withTagLib = {"LD_PRELOAD=libtag.so.1"};
    runGogo(input, out);
    runGogo(input, out, withTagLib);

    std::vector<double> without, with;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            without.push_back(runGogo(input, out).wallSeconds);
            with.push_back(runGogo(input, out, withTagLib).wallSeconds);
        }
        state.SetIterationTime(with.back());
    }
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["without_ms"] = median(without) * 1e3;
    state.counters["with_ms"] = median(with) * 1e3;
    state.counters["ratio"] = state.counters["without_ms"] / state.counters["with_ms"];
}

// A WAV file of a tenth of a second whose ID3v2.3 tag holds `fields` TXXX frames, each of its own name.
std::string writeManyFields(const fs::path& dir, size_t fields)
{
    const std::string path = (dir / ("fields" + std::to_string(fields) + ".wav")).string();
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    const std::vector<short> samples(2 * 4410, 1000);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);

    const auto bigEndian = [](size_t n) {
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    };
    const auto littleEndian = [](size_t n) {
        return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    };
    std::string frames;
    for (size_t i = 0; i < fields; ++i) {
        const std::string body =
            std::string(1, '\0') + "FIELD " + std::to_string(i) + std::string(1, '\0') + "v";
        frames += "TXXX" + bigEndian(body.size()) + std::string(2, '\0') + body;
    }
    const size_t n = frames.size();
    std::string tag = std::string("ID3\3\0\0", 6) + char((n >> 21) & 0x7F) + char((n >> 14) & 0x7F) +
                      char((n >> 7) & 0x7F) + char(n & 0x7F) + frames;
    if (tag.size() % 2)
        tag += '\0';
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), {});
    }
    content += "id3 " + littleEndian(tag.size()) + tag;
    content.replace(4, 4, littleEndian(content.size() - 8));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The tag module's own work on 25 000, 50 000 and 100 000 distinct fields, in this process; "ratio"
// is the time per field at the most over that at the fewest (the fastest of the iterations each).
void ManyFields(benchmark::State& state)
{
    const fs::path dir = TAGS_BENCH_DIR;
    fs::create_directories(dir);
    const size_t counts[] = {25000, 50000, 100000};
    std::vector<std::string> paths;
    for (const size_t count : counts)
        paths.push_back(writeManyFields(dir, count));
    double best[3] = {1e9, 1e9, 1e9};
    for (auto _ : state) {
        double total = 0;
        for (size_t i = 0; i < 3; ++i) {
            const int fd = open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
            gogo::TagRequest request;
            request.fd = fd;
            request.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            const double start = processorSeconds();
            const gogo::TagResult result = gogo::makeId3v2Tag(request);
            const double seconds = processorSeconds() - start;
            close(fd);
            benchmark::DoNotOptimize(result.tag.data());
            best[i] = std::min(best[i], seconds);
            total += seconds;
        }
        state.SetIterationTime(total);
    }
    for (size_t i = 0; i < 3; ++i)
        state.counters["us_per_field_" + std::to_string(counts[i] / 1000) + "k"] =
            best[i] / double(counts[i]) * 1e6;
    state.counters["ratio"] = (best[2] / double(counts[2])) / (best[0] / double(counts[0]));
    state.counters["goal"] = 1.3;
}

BENCHMARK(TaggedAgainstUntagged)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(LinkingTagLib)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyFields)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
