// What a run costs between one encoder ending and the next starting: a run over 1 000 entries with
// an encoder that exits at once, against spawning and reaping the same 1 000 processes in a plain
// loop (posix_spawn + waitpid), alternately in one run. The counter "ratio" is the run's time over
// the loop's. Then what the program itself spends of the processor during a 20-file run. Then the
// run's own bookkeeping over a million entries, with encoders that end the moment they start: files
// a second at the end against the start, and the memory each failed file costs.
// Offscreen by default; under Xvfb, QT_QPA_PLATFORM=xcb measures a real X server.
#include "Alert.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "Message.h"
#include "Tarnwick.h"
#include "TarnwickApp.h"
#include "core/EncodeQueue.h"
#include "core/ListEntries.h"
#include "core/ListFile.h"
#include "platform/Platform.h"
#include "platform/ProcessEvents.h"

#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
    if (window.Queue()->EncodedCount() != kEntries)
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
    TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    for (int i = 0; i < kEntries; ++i)
        window.List()->AddFile(EntryPath(i));
    if (window.List()->CountItems() != kEntries) {
        state.SkipWithError("the list did not take the entries");
        return;
    }

    double queue = 0;
    double loop = 0;
    for (auto _ : state) {
        queue += RunQueue(window);
        loop += RunSpawnLoop();
    }
    app->SetMainWindow(nullptr);
    const double runs = double(state.iterations());
    state.counters["queue_ms"] = 1000 * queue / runs;
    state.counters["loop_ms"] = 1000 * loop / runs;
    state.counters["ratio"] = queue / loop;
}

BENCHMARK(QueueAgainstSpawnLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's own processor time while a run of 20 files goes on, each encoder telling its
// progress a hundred times over about half a second, against the run's wall time. The counter
// "cpu_share" is that ratio; children's time is not the program's.
double ProcessSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// An encoder that tells its progress a hundred times over about half a second.
std::string ChattyEncoder(const QTemporaryDir& dir)
{
    const std::string encoder = dir.path().toStdString() + "/chatty";
    {
        std::ofstream script(encoder);
        script << "#!/bin/sh\ni=0\nwhile [ $i -lt 100 ]; do i=$((i + 1)); echo \"progress $i%\" >&2; "
                  "sleep 0.004; done\n";
    }
    std::filesystem::permissions(encoder, std::filesystem::perms::owner_all);
    return encoder;
}

void ProgramCpuDuringARun(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string encoder = ChattyEncoder(dir);
    TarnwickApp* app = TarnwickApp::Instance();
    app->Store().SetGogoLocation(encoder);
    TarnwickWindow window(app->Store(), ThePlatform());
    app->SetMainWindow(&window);
    window.show();
    for (int i = 0; i < 20; ++i)
        window.List()->AddFile(EntryPath(i));

    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessSeconds();
        wall += RunQueue(window);
        cpu += ProcessSeconds() - cpuBefore;
    }
    app->SetMainWindow(nullptr);
    state.counters["wall_s"] = wall / double(state.iterations());
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.counters["cpu_share"] = cpu / wall;
}

BENCHMARK(ProgramCpuDuringARun)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same run with the queue alone, no window: what the drawing costs is the difference.
void QueueCpuAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string encoder = ChattyEncoder(dir);
    ListEntries entries;
    for (int i = 0; i < 20; ++i)
        entries.Append(EntryPath(i));
    EncodeQueue queue(ThePlatform(), entries);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double cpuBefore = ProcessSeconds();
        const auto start = Clock::now();
        queue.Start(encoder, {});
        while (queue.IsEncoding())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        wall += Seconds(start);
        cpu += ProcessSeconds() - cpuBefore;
    }
    state.counters["cpu_share"] = cpu / wall;
}
BENCHMARK(QueueCpuAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

// The system's platform, but for its encoders: each "ends" as soon as it is launched, reported from
// the event loop as a real end is, with status 0, or 1 after a line of reason when `failing`. So the
// run's bookkeeping is what is measured, not the spawning of a million processes.
class InstantEncoders : public Platform {
public:
    explicit InstantEncoders(bool fail) : failing(fail) {}

    std::string ExecutablePath() const override { return system.ExecutablePath(); }
    int Launch(const std::string& executable, const std::vector<std::string>& args, pid_t* pid, int output,
               int = -1, bool = true) override
    {
        // Far above any real process id, so that no real process is ever taken for one of these.
        *pid = next++;
        if (failing && output >= 0) {
            const std::string reason = "instant: " + args.back() + ": not a sound file\n";
            if (write(output, reason.data(), reason.size()) < 0)
                return errno;
        }
        QMetaObject::invokeMethod(
            &events, [this, ended = *pid, executable] { End(ended, executable); }, Qt::QueuedConnection);
        return 0;
    }
    // As the system's: the launch made ready starts at the end of one of those it waits for, before
    // that end is told.
    void MakeReady(const std::string& executable, const std::vector<std::string>& args, int output, int, bool,
                   const std::vector<pid_t>& after, std::function<bool()> wanted) override
    {
        ready = Ready{executable, args, output, after, std::move(wanted), 0};
    }
    int TakeReady(bool start, pid_t* pid) override
    {
        if (!ready)
            return -1;
        Ready made = std::move(*ready);
        ready.reset();
        if (made.started) {
            if (pid)
                *pid = made.started;
            return 0;
        }
        return start ? Launch(made.executable, made.args, pid, made.output) : -1;
    }
    ProcessEvents& Processes() override { return events; }
    int Kill(pid_t) override { return 0; }
    int ReadAttr(const std::string& path, const std::string& name, std::string* value) const override
    {
        return system.ReadAttr(path, name, value);
    }
    int WriteAttr(const std::string& path, const std::string& name, const std::string& value) override
    {
        return system.WriteAttr(path, name, value);
    }
    bool IsWritable(const std::string& path) const override { return system.IsWritable(path); }
    std::string FileType(const std::string& path) const override { return system.FileType(path); }
    int SetFileType(const std::string& path, const std::string& type) override
    {
        return system.SetFileType(path, type);
    }
    void Notify(const std::string& summary, const std::string& body) override
    {
        system.Notify(summary, body);
    }
    void ShowLauncherProgress(double fraction, bool visible) override
    {
        system.ShowLauncherProgress(fraction, visible);
    }
    bool OpenDocument(const std::string& path, std::function<void()> unopened) override
    {
        return system.OpenDocument(path, std::move(unopened));
    }
    bool OpenUrl(const std::string& url) override { return system.OpenUrl(url); }
    bool IsMimeTypeInstalled(const std::string& type) const override
    {
        return system.IsMimeTypeInstalled(type);
    }
    int InstallMimeType(const MimeTypeDefinition& definition) override
    {
        return system.InstallMimeType(definition);
    }
    int DeleteMimeType(const std::string& type) override { return system.DeleteMimeType(type); }

private:
    struct Ready {
        std::string executable;
        std::vector<std::string> args;
        int output = -1;
        std::vector<pid_t> after;
        std::function<bool()> wanted;
        pid_t started = 0;
    };

    void End(pid_t pid, const std::string& executable)
    {
        if (ready && !ready->started && std::count(ready->after.begin(), ready->after.end(), pid) &&
            ready->wanted())
            Launch(ready->executable, ready->args, &ready->started, ready->output);
        emit events.Ended(pid, executable, failing ? 1 : 0, 0);
    }

    Platform& system = ThePlatform();
    ProcessEvents events;
    std::optional<Ready> ready;
    bool failing;
    pid_t next = 1 << 30;
};

// Resident memory now, in bytes.
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

double LoadAverage()
{
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

// A window over a list file of `count` entries that do not exist, in folders of a thousand each, its
// encoders `platform`'s; the run is the window's own, pressed as Encode! is. `atEnd` is called with
// the number of files ended so far at each file's end.
template <typename AtEnd>
bool RunThroughWindow(Platform& platform, int count, const AtEnd& atEnd,
                      Clock::time_point* summedUp = nullptr)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/big.twl";
    {
        std::ofstream list(file);
        list << kListHeader;
        for (int i = 0; i < count; ++i)
            list << "0;/music/folder " << i / 1000 << "/track " << i << ".wav\n";
    }
    TarnwickApp* app = TarnwickApp::Instance();
    app->Store().SetGogoLocation(kEncoder);
    TarnwickWindow window(app->Store(), platform);
    app->SetMainWindow(&window);
    window.show();
    if (!window.List()->Open(file) || window.List()->CountItems() != count) {
        app->SetMainWindow(nullptr);
        return false;
    }
    int ended = 0;
    QObject::connect(window.Queue(), &EncodeQueue::FileEnded, &window, [&] { atEnd(++ended); });
    // After the window's own: what the window does with the run's record is done by then.
    QObject::connect(window.Queue(), &EncodeQueue::RunEnded, &window, [&] {
        if (summedUp)
            *summedUp = Clock::now();
    });
    Alert::Intercept(true);
    PostMessage(&window, Message(MSG_ENCODE));
    QCoreApplication::processEvents();
    while (window.Queue()->IsEncoding() || ended == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Alert::Intercept(false);
    app->SetMainWindow(nullptr);
    return ended == count;
}

// What each failed file of a run costs in memory: resident memory after 10 000 and after 100 000
// failed files of one run, over the 90 000 between ("bytes_per_file"). Every one says why it failed.
void MemoryPerFailedFile(benchmark::State& state)
{
    constexpr int kFiles = 100000;
    InstantEncoders platform(true);
    for (auto _ : state) {
        double at10k = 0, atEnd = 0;
        const auto sample = [&](int ended) {
            if (ended == 10000)
                at10k = ResidentBytes();
            else if (ended == kFiles)
                atEnd = ResidentBytes();
        };
        if (!RunThroughWindow(platform, kFiles, sample)) {
            state.SkipWithError("the run did not go through");
            return;
        }
        state.counters["bytes_per_file"] = (atEnd - at10k) / (kFiles - 10000);
        state.counters["rss_MB"] = atEnd / 1e6;
    }
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["load"] = LoadAverage();
}
BENCHMARK(MemoryPerFailedFile)->Unit(benchmark::kSecond)->Iterations(1);

// Files a second over the first and the last 10 000 files of a run of 1 000 000, each encoded at
// once: "ratio" is the pace at the start over the pace at the end (1 when the bookkeeping costs
// the same for every file, whatever came before it); "bytes_per_file", the memory each encoded file
// costs past the 100 000th; "summed_up_ms", the window's time with the run's end, summary and marks.
void BookkeepingOverAMillion(benchmark::State& state)
{
    constexpr int kFiles = 1000000;
    constexpr int kStretch = 10000;
    InstantEncoders platform(false);
    for (auto _ : state) {
        Clock::time_point marks[4];
        double at100k = 0, atLast = 0;
        const auto atEnd = [&](int ended) {
            if (ended == 100000)
                at100k = ResidentBytes();
            if (ended == kFiles)
                atLast = ResidentBytes();
            if (ended == 1)
                marks[0] = Clock::now();
            else if (ended == 1 + kStretch)
                marks[1] = Clock::now();
            else if (ended == kFiles - kStretch)
                marks[2] = Clock::now();
            else if (ended == kFiles)
                marks[3] = Clock::now();
        };
        const auto start = Clock::now();
        Clock::time_point summedUp;
        if (!RunThroughWindow(platform, kFiles, atEnd, &summedUp)) {
            state.SkipWithError("the run did not go through");
            return;
        }
        const auto pace = [](Clock::time_point from, Clock::time_point to) {
            return kStretch / std::chrono::duration<double>(to - from).count();
        };
        state.counters["start_files_s"] = pace(marks[0], marks[1]);
        state.counters["end_files_s"] = pace(marks[2], marks[3]);
        state.counters["ratio"] = pace(marks[0], marks[1]) / pace(marks[2], marks[3]);
        state.counters["run_s"] = std::chrono::duration<double>(marks[3] - marks[0]).count();
        state.counters["to_first_s"] = std::chrono::duration<double>(marks[0] - start).count();
        state.counters["bytes_per_file"] = (atLast - at100k) / (kFiles - 100000);
        // From the last file's end until the window has taken in the run's end and summed it up.
        state.counters["summed_up_ms"] =
            std::chrono::duration<double, std::milli>(summedUp - marks[3]).count();
    }
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["load"] = LoadAverage();
}
BENCHMARK(BookkeepingOverAMillion)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless told otherwise: under Xvfb, QT_QPA_PLATFORM=xcb measures a real X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TarnwickApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
