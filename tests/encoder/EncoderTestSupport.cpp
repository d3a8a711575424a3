/*
 * Feeds a real child process generated sound files and collects what comes back: exit status or
 * signal, peak memory, captured output, and measurements of a decoded MP3. Both ways of starting
 * gogo build the argument list with argvFor before forking, empty the pipes with drain, and only
 * then reap the child with waitFor. That order matters, because a child blocked on a full pipe
 * would never exit. StalledGogo relies on the same effect: it hands the child a pipe that is
 * already full and leaves it unread until finish.
 */
#include "EncoderTestSupport.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <mpg123.h>
#include <numbers>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace gogotest {

namespace {

// Reads errno, so call it directly after the failing system call, before anything else can
// overwrite the value.
[[noreturn]] void fatal(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The returned pointers refer to the strings in storage, which must stay alive and unchanged until
// execv. Storage is therefore filled completely before the first pointer is taken, since a
// reallocation would leave earlier pointers dangling. Two arguments give four entries: the
// program, both arguments and the terminating null.
std::vector<char*> argvFor(const std::vector<std::string>& args, std::vector<std::string>& storage)
{
    storage.clear();
    storage.push_back(GOGO_PATH);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

void addEnvironment(const std::vector<std::string>& environment)
{
    for (const std::string& setting : environment) {
        // Splits at the first equals sign only, so ASAN_OPTIONS=verify_asan_link_order=0 sets
        // ASAN_OPTIONS to verify_asan_link_order=0.
        const size_t equals = setting.find('=');
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
}

// Reaps the child and fills in how it ended; status and signal keep their defaults of -1 and 0
// where they do not apply. wait4 reports the usage of this one child, whereas getrusage would mix
// in children reaped earlier.
RunResult waitFor(pid_t pid, RunResult result)
{
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            fatal("wait4");
    }
    result.maxRssKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

// Reads both pipes to their ends.
void drain(int out, int err, RunResult& result)
{
    // Both pipes are polled together: reading one to its end first could deadlock with a child
    // blocked writing to the other. A descriptor of -1 is ignored by poll, which is how a missing
    // or finished pipe drops out.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int remaining = (out >= 0) + (err >= 0);
    if (out < 0)
        fds[0].fd = -1;
    char buffer[65536];
    while (remaining > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fatal("poll");
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, because a closed write end may be
            // reported as POLLHUP alone and the read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // The function closes the descriptors it is given, so callers must not close them
                // again.
                close(fds[i].fd);
                fds[i].fd = -1;
                --remaining;
            }
        }
    }
}

} // namespace

sf_count_t writeWav(const std::string& path, const Tone& tone)
{
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE); // integer files clip beyond ±1.0
    for (const auto& [type, text] : tone.strings) {
        if (const int error = sf_set_string(file, type, text.c_str()); error != 0)
            throw std::runtime_error(path + ": " + sf_error_number(error));
    }
    // 2.0 seconds at 44100 Hz give 88200 frames; zero seconds give a file with a header and no
    // samples.
    const auto frames = sf_count_t(std::lround(tone.seconds * tone.rate));
    std::vector<float> samples(size_t(frames) * size_t(tone.channels));
    const double frequencies[2] = {440.0, 660.0};
    const double amplitudes[2] = {tone.leftAmplitude, tone.rightAmplitude};
    for (sf_count_t i = 0; i < frames; ++i) {
        // Samples are interleaved by frame. With more than two channels the pair of tones repeats,
        // so channel 2 sounds like channel 0.
        for (int c = 0; c < tone.channels; ++c) {
            const double phase = 2 * std::numbers::pi * frequencies[c % 2] * double(i) / tone.rate;
            samples[size_t(i) * size_t(tone.channels) + size_t(c)] =
                float(amplitudes[c % 2] * std::sin(phase));
        }
    }
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    // Closing comes before the check, so the handle is released on a short write too.
    sf_close(file);
    if (written != frames)
        throw std::runtime_error(path + ": short write");
    return frames;
}

// Returns the bytes unchanged; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces existing content. The temporary stream is destroyed at the end of the statement, so the
// data has left its buffer before the function returns.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// The map is sorted by path, so two snapshots compare equal whatever order the file system lists
// entries in. Modes and times are not part of it.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        files[name] = entry.is_directory() ? std::string("<dir>") : readFile(entry.path().string());
    }
    return files;
}

TempDir::TempDir()
{
    fs::create_directories(ENCODER_TEST_DIR);
    std::string templ = std::string(ENCODER_TEST_DIR) + "/run-XXXXXX";
    // mkdtemp overwrites the X characters in place, which is why it gets the string's own writable
    // buffer.
    if (!mkdtemp(templ.data()))
        fatal("mkdtemp");
    path_ = templ;
    chmod(path_.c_str(), 0755); // an unprivileged gogo must reach the inputs
}

TempDir::~TempDir()
{
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
        // A test may have made a directory read-only, and its entries could then not be removed.
        // The iterator descends only after this body has run, so the permissions are already back
        // when it opens the directory.
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::vector<std::string> RunResult::errLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

RunResult runGogo(const std::vector<std::string>& args, const RunOptions& options)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = argvFor(args, storage);
    int out[2], err[2];
    // O_CLOEXEC closes the original descriptors at execv, while the copies made by dup2 do not
    // inherit the flag and survive as standard output and error.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        fatal("pipe2");
    const pid_t pid = fork();
    if (pid < 0)
        fatal("fork");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        addEnvironment(options.environment);
        // Closed rather than redirected: the next files the program opens may then receive
        // descriptors 1 and 2, as open returns the lowest free number.
        if (options.closedOutput) {
            close(STDOUT_FILENO);
            close(STDERR_FILENO);
        }
        // Set after the fork, so the limit binds the child and not the test process.
        if (options.fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.unprivileged && geteuid() == 0) {
            // The user id goes last, because giving up root also gives up the right to change
            // groups. Exit status 126 marks a failure here, 127 a failed execv.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
        }
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and buffered output inherited from the test process, which
        // exit would run and flush a second time.
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or drain would wait forever for an end of
    // file.
    close(out[1]);
    close(err[1]);
    RunResult result;
    drain(out[0], err[0], result);
    return waitFor(pid, std::move(result));
}

int runLame(std::vector<std::string> args)
{
    // Inserted before the pointers are collected, since the insertion moves the strings.
    args.insert(args.begin(), {LAME_PATH, "--quiet", "--noreplaygain"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, LAME_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> withoutUnnamedFiles()
{
    // ASan wants to be the first library loaded; this one only wraps open().
    const char* asan = getenv("ASAN_OPTIONS");
    // Options already set come first and are kept; of a repeated ASan option the last one counts,
    // so the link order check ends up off.
    return {std::string("LD_PRELOAD=") + NO_TMPFILE_LIBRARY,
            std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
                "verify_asan_link_order=0"};
}

StalledGogo::StalledGogo(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = argvFor(args, storage);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        fatal("pipe2");
    // Shrink the pipe to one page and fill it, so gogo's first write blocks.
    fcntl(err[1], F_SETPIPE_SZ, 4096);
    const int flags = fcntl(err[1], F_GETFL);
    fcntl(err[1], F_SETFL, flags | O_NONBLOCK);
    // At 256 bytes a write, 16 writes fill 4096 bytes exactly and the next fails with EAGAIN,
    // ending the loop. The filler has no newline, so it stays glued to the front of the first line
    // that finish returns.
    const std::string filler(256, '.');
    while (write(err[1], filler.data(), filler.size()) > 0) {
    }
    fcntl(err[1], F_SETFL, flags); // the child shares this open file: it must block, not fail

    pid_ = fork();
    if (pid_ < 0)
        fatal("fork");
    if (pid_ == 0) {
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        addEnvironment(environment);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    err_ = err[0];
}

// Covers a test that returns early: the child is killed and reaped. After finish both members are
// -1 and nothing is left to do.
StalledGogo::~StalledGogo()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0)
        close(err_);
}

bool StalledGogo::waitForFileOpenIn(const std::string& dir)
{
    // The trailing slash keeps a directory "out" from matching a file in "output".
    return waitForOpenFile(dir + "/", false);
}

bool StalledGogo::waitForWrittenFile(const std::string& prefix)
{
    return waitForOpenFile(prefix, true);
}

// Polls the links in /proc, whose targets are absolute paths, so prefix must be absolute as well.
// Gives up after 60 seconds.
bool StalledGogo::waitForOpenFile(const std::string& prefix, bool written)
{
    const std::string fdDir = "/proc/" + std::to_string(pid_) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fdDir, ec)) {
            const std::string target = fs::read_symlink(entry.path(), ec).string();
            struct stat held {};
            // A descriptor may be closed between the listing and the lookup; ec is then set and
            // the entry is skipped. stat follows the link to the open file itself, so it works for
            // a file without a name too.
            if (!ec && target.starts_with(prefix) &&
                (!written || (stat(entry.path().c_str(), &held) == 0 && held.st_size > 0)))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

long StalledGogo::bytesReadWhenStalled()
{
    const std::string proc = "/proc/" + std::to_string(pid_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto& task : fs::directory_iterator(proc + "/task", ec)) {
            // "1 0x2 ...": in write(2) on standard error.
            std::ifstream syscall(task.path() / "syscall");
            std::string number, fd;
            // System call 1 is write on x86-64; other architectures number it differently. A
            // thread that is not blocked shows "running" here and does not match.
            if (syscall >> number >> fd && number == "1" && fd == "0x2") {
                std::ifstream io(proc + "/io");
                for (std::string key; io >> key;) {
                    long value = 0;
                    io >> value;
                    if (key == "rchar:")
                        return value;
                }
                return -1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// Call it before finish, which resets pid_ to -1, a value kill(2) takes to mean a whole group of
// processes.
void StalledGogo::kill(int signal)
{
    ::kill(pid_, signal);
}

// Reading the pipe is what lets the stalled child go on. Call it once.
RunResult StalledGogo::finish()
{
    RunResult result;
    drain(-1, err_, result);
    err_ = -1;
    const pid_t pid = pid_;
    // Once reaped, the process id may be reused, so the destructor must not signal it any more.
    pid_ = -1;
    return waitFor(pid, std::move(result));
}

Mp3Info inspectMp3(const std::string& path)
{
    Mp3Info info;
    mpg123_init();
    int error = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh) {
        info.error = mpg123_plain_strerror(error);
        return info;
    }
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Allowing only float output at these rates, in mono or stereo, lets the second pass read into
    // a float buffer and keep two channel sums.
    mpg123_format_none(mh);
    for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    info.startsWithId3v2 = readFile(path).starts_with("ID3");

    // First pass: every frame header.
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        info.error = mpg123_strerror(mh);
        mpg123_delete(mh);
        return info;
    }
    int rc;
    // MPG123_NEW_FORMAT also delivers a frame, so it is counted like MPG123_OK.
    while ((rc = mpg123_framebyframe_next(mh)) == MPG123_OK || rc == MPG123_NEW_FORMAT) {
        mpg123_frameinfo frame{};
        mpg123_info(mh, &frame);
        ++info.frames;
        info.bitRates.insert(frame.bitrate);
        info.modes.insert(frame.mode);
        info.rates.insert(frame.rate);
    }
    if (rc != MPG123_DONE)
        info.error = std::string("frame scan: ") + mpg123_strerror(mh);
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if ((mpg123_meta_check(mh) & MPG123_ID3) && mpg123_id3(mh, &v1, &v2) == MPG123_OK && v2) {
        for (size_t i = 0; i < v2->texts; ++i) {
            const mpg123_text& text = v2->text[i];
            // The id is four characters without a terminator, hence the explicit length. The text
            // belongs to the handle and is copied before the close; when an id repeats, the last
            // one stays.
            info.id3[std::string(text.id, 4)] = text.text.fill ? std::string(text.text.p) : std::string();
        }
        for (size_t i = 0; i < v2->comments; ++i) {
            const mpg123_text& text = v2->comment_list[i];
            info.id3["COMM"] = text.text.fill ? std::string(text.text.p) : std::string();
        }
    }
    mpg123_getstate(mh, MPG123_ENC_DELAY, &info.encoderDelay, nullptr);
    mpg123_close(mh);

    // Second pass: decode it all, as a player would.
    if (info.error.empty() && mpg123_open(mh, path.c_str()) == MPG123_OK) {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) {
            info.error = std::string("format: ") + mpg123_strerror(mh);
        } else {
            info.channels = channels;
            std::vector<float> buffer(16384);
            double squares[2] = {0, 0};
            for (;;) {
                size_t bytes = 0;
                rc = mpg123_read(mh, buffer.data(), buffer.size() * sizeof(float), &bytes);
                const size_t samples = bytes / sizeof(float);
                for (size_t i = 0; i < samples; ++i)
                    squares[i % size_t(channels)] += double(buffer[i]) * buffer[i];
                // Added before the result is checked, because the call that reports the end may
                // still deliver samples.
                info.decodedFrames += (long long)(samples / size_t(channels));
                if (rc == MPG123_DONE)
                    break;
                if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
                    info.error = std::string("decode: ") + mpg123_strerror(mh);
                    break;
                }
            }
            // Without decoded frames the values stay 0, avoiding a division by zero. A sine of
            // amplitude 0.5 gives about 0.354, which is 0.5 divided by the square root of 2.
            for (int c = 0; c < channels && info.decodedFrames > 0; ++c)
                info.rms[c] = std::sqrt(squares[c] / double(info.decodedFrames));
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return info;
}

} // namespace gogotest
