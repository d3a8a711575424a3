// Start-up and idle memory of the real program against a minimal Qt 6 window program, on an Xvfb
// and a session bus of the benchmark's own. Each iteration starts the program and the yardsticks
// one after the other and times each from its spawn to its first window mapped on the screen; it
// then waits until the process has used no CPU for half a second and reads its resident memory.
// Run in an empty working folder (files:0) and in one of 20 000 files, which anything that lists
// the working folder at start-up reads.
// Counters, medians of the program over the yardstick's: "ratio" (start-up) and "memory_ratio"
// against the blank window; "text_ratio" and "text_memory_ratio" against the window with one
// line of text, which also pays for setting up the fonts.
// STARTUP_BENCH_PROGRAM=PATH measures another build of the program, e.g. an older one.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double startSeconds = 0;
    double cpuSeconds = 0;
    double residentMB = 0;
};

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd,
            int output = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(status));
    return pid;
}

void End(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// User and system time so far, from /proc/PID/stat (fields 14 and 15, after the command's parentheses).
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size() && fields.size() < 13) {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    if (fields.size() < 13)
        return 0;
    return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

double ResidentMB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A private X server, watched for top-level windows being mapped (there is no window manager, so
// a program's windows are the root's children).
class Bench {
public:
    Bench()
    {
        if (const char* other = std::getenv("STARTUP_BENCH_PROGRAM"))
            program = other;
        fs::remove_all(kDir);
        for (const char* sub : {"bin", "config", "data", "cache", "empty", "crowded"})
            fs::create_directories(fs::path(kDir) / sub);
        // A copy of the program: it keeps its settings on its own executable.
        fs::copy_file(program, fs::path(kDir) / "bin" / "tarnwick");
        fs::copy_file(GOGO_PATH, fs::path(kDir) / "bin" / "gogo");
        tarnwick = (fs::path(kDir) / "bin" / "tarnwick").string();
        for (int i = 0; i < 20000; ++i)
            std::ofstream(fs::path(kDir) / "crowded" / ("take " + std::to_string(i) + ".wav"));
        StartServer();
        StartBus();
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            bool drop = false;
            for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                                     "XDG_CACHE_HOME=", "WAYLAND_DISPLAY="})
                drop = drop || text.rfind(name, 0) == 0;
            if (!drop)
                env.push_back(text);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
        env.push_back("XDG_CONFIG_HOME=" + std::string(kDir) + "/config");
        env.push_back("XDG_DATA_HOME=" + std::string(kDir) + "/data");
        env.push_back("XDG_CACHE_HOME=" + std::string(kDir) + "/cache");
    }

    ~Bench()
    {
        if (bus > 0)
            End(bus);
        if (connection)
            xcb_disconnect(connection);
        if (server > 0)
            End(server);
    }

    std::string Folder(int files) const { return std::string(kDir) + (files ? "/crowded" : "/empty"); }

    Sample Run(const std::vector<std::string>& command, const std::string& cwd)
    {
        Drain();
        const auto start = Clock::now();
        const pid_t pid = Spawn(command, env, cwd);
        Sample sample;
        if (!WaitMapped(start + std::chrono::seconds(30))) {
            End(pid);
            throw std::runtime_error(command.front() + " mapped no window");
        }
        sample.startSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Idle: no CPU time used over five checks 100 ms apart (at most 60 s).
        double cpu = CpuSeconds(pid);
        for (int quiet = 0, checks = 0; quiet < 5 && checks < 600; ++checks) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const double now = CpuSeconds(pid);
            quiet = now == cpu ? quiet + 1 : 0;
            cpu = now;
        }
        sample.cpuSeconds = cpu;
        sample.residentMB = ResidentMB(pid);
        End(pid);
        return sample;
    }

    std::string tarnwick;

private:
    static constexpr const char* kDir = STARTUP_BENCH_DIR;

    void StartServer()
    {
        for (int n = 140; n < 200 && display.empty(); ++n) {
            const std::string number = std::to_string(n);
            if (!fs::exists("/tmp/.X11-unix/X" + number) && !fs::exists("/tmp/.X" + number + "-lock"))
                display = ":" + number;
        }
        if (display.empty())
            throw std::runtime_error("no free display number");
        server = Spawn({"Xvfb", display, "-screen", "0", "1280x900x24", "-nolisten", "tcp"}, {}, {});
        for (int i = 0; i < 200; ++i) {
            connection = xcb_connect(display.c_str(), nullptr);
            if (!xcb_connection_has_error(connection))
                break;
            xcb_disconnect(connection);
            connection = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!connection)
            throw std::runtime_error("Xvfb did not start");
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }

    // A desktop session has a bus; without one, each Qt program would start a bus of its own.
    void StartBus()
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        bus = Spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, {}, fds[1]);
        close(fds[1]);
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            busAddress += c;
        close(fds[0]);
        if (busAddress.empty())
            throw std::runtime_error("the session bus did not start");
    }

    // Reads every pending event; true when one was a top-level window being mapped.
    bool Drain()
    {
        bool mapped = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                mapped = mapped || reinterpret_cast<xcb_map_notify_event_t*>(event)->event == root;
            std::free(event);
        }
        return mapped;
    }

    bool WaitMapped(Clock::time_point deadline)
    {
        pollfd fd = {xcb_get_file_descriptor(connection), POLLIN, 0};
        while (Clock::now() < deadline) {
            if (Drain())
                return true;
            poll(&fd, 1, 5);
        }
        return false;
    }

    std::string program = TARNWICK_PATH;
    std::string display;
    std::string busAddress;
    pid_t server = -1;
    pid_t bus = -1;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::vector<std::string> env;
};

Bench& TheBench()
{
    static Bench bench;
    return bench;
}

void StartUp(benchmark::State& state)
{
    Bench& bench = TheBench();
    const std::string folder = bench.Folder(int(state.range(0)));
    const std::vector<std::string> blank = {MINIMAL_PATH};
    const std::vector<std::string> text = {MINIMAL_PATH, "--text"};
    const std::vector<std::string> ours = {bench.tarnwick};
    // One start of each first: the program installs its list type and stores its settings then,
    // and all find their libraries in the page cache afterwards.
    for (const auto* command : {&blank, &text, &ours})
        bench.Run(*command, folder);
    std::vector<Sample> blankRuns, textRuns, ourRuns;
    for (auto _ : state) {
        blankRuns.push_back(bench.Run(blank, folder));
        textRuns.push_back(bench.Run(text, folder));
        ourRuns.push_back(bench.Run(ours, folder));
        state.SetIterationTime(ourRuns.back().startSeconds);
    }
    auto median = [](const std::vector<Sample>& runs, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& run : runs)
            values.push_back(run.*field);
        return Median(values);
    };
    const double ourStart = median(ourRuns, &Sample::startSeconds);
    const double ourMemory = median(ourRuns, &Sample::residentMB);
    state.counters["ratio"] = ourStart / median(blankRuns, &Sample::startSeconds);
    state.counters["memory_ratio"] = ourMemory / median(blankRuns, &Sample::residentMB);
    state.counters["text_ratio"] = ourStart / median(textRuns, &Sample::startSeconds);
    state.counters["text_memory_ratio"] = ourMemory / median(textRuns, &Sample::residentMB);
    state.counters["tarnwick_ms"] = ourStart * 1000;
    state.counters["blank_ms"] = median(blankRuns, &Sample::startSeconds) * 1000;
    state.counters["text_ms"] = median(textRuns, &Sample::startSeconds) * 1000;
    state.counters["tarnwick_MB"] = ourMemory;
    state.counters["blank_MB"] = median(blankRuns, &Sample::residentMB);
    state.counters["tarnwick_cpu_s"] = median(ourRuns, &Sample::cpuSeconds);
    state.counters["blank_cpu_s"] = median(blankRuns, &Sample::cpuSeconds);
}

} // namespace

BENCHMARK(StartUp)->ArgName("files")->Arg(0)->Arg(20000)->Iterations(10)->UseManualTime()->Unit(
    benchmark::kMillisecond);

BENCHMARK_MAIN();
