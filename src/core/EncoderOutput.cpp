#include "core/EncoderOutput.h"

#include "Utf8.h"
#include "platform/PathEncoding.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view Trimmed(std::string_view text)
{
    // std::isspace is undefined for negative values, which bytes above 0x7F become where char is
    // signed.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Lowered(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

int OpenAnonymous(const std::string& directory)
{
    // In memory unless told where: a file on disk cost the program more than anything else it does
    // for each file of a run that shares the cores (an inode made, its blocks freed and discarded).
    if (directory.empty()) {
        const int memory = memfd_create("encoder-output", MFD_CLOEXEC);
        if (memory >= 0)
            return memory;
    }
    // Reached with an empty directory only when memfd_create failed.
    const std::string dir = directory.empty() ? ToPath(QDir::tempPath()) : directory;
    // Never linked into the directory: nothing to clean up, whoever ends first.
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // For file systems that lack O_TMPFILE: mkostemp fills in the X's in place, and the name is
    // removed at once, while the data lasts as long as a descriptor is open.
    std::string name = dir + "/tarnwick-output-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

// One thread for every encoder's output: what an encoder writes faster than the window reads it is
// freed within a few milliseconds, however much it writes, without waiting for the window.
class OutputWatcher {
public:
    static OutputWatcher& Instance()
    {
        static OutputWatcher watcher;
        return watcher;
    }

    void Add(EncoderOutput* output)
    {
        const std::lock_guard lock(mutex);
        outputs.push_back(output);
        if (!thread.joinable())
            thread = std::thread([this] { Run(); });
        wake.notify_one();
    }

    // Once this returns, the watcher does not touch `output` again.
    void Remove(EncoderOutput* output)
    {
        const std::lock_guard lock(mutex);
        std::erase(outputs, output);
    }

private:
    ~OutputWatcher()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (outputs.empty())
                wake.wait(lock, [this] { return stopping || !outputs.empty(); });
            else
                wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping; });
            for (EncoderOutput* output : outputs)
                output->Watch();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<EncoderOutput*> outputs;
    std::thread thread;
    bool stopping = false;
};

// Whole blocks below `upTo` go back to the file system; the file keeps its size, so the writer's
// offset stays where it is.
void PunchBelow(int fd, off_t from, off_t upTo)
{
    constexpr off_t kBlock = 1 << 16;
    upTo = upTo / kBlock * kBlock;
    if (upTo > from)
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, upTo - from);
}

} // namespace

int ProgressPercent(std::string_view line)
{
    line = Trimmed(line);
    constexpr std::string_view kWord = "progress";
    if (line.substr(0, kWord.size()) != kWord || line.size() < kWord.size() + 3 || line.back() != '%')
        return -1;
    // Takes what lies between the word and the percent sign, " 50" for "progress 50%". The size
    // check above leaves at least two characters, so front() is valid.
    std::string_view rest = line.substr(kWord.size(), line.size() - kWord.size() - 1);
    if (!std::isspace(static_cast<unsigned char>(rest.front())))
        return -1;
    rest = Trimmed(rest);
    // Three characters at most keep the value below 1000, so the sum cannot overflow; "progress
    // 250%" gets through here and is turned down by the final check.
    if (rest.empty() || rest.size() > 3)
        return -1;
    int value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= 100 ? value : -1;
}

bool ReadsAsError(std::string_view line)
{
    line = Trimmed(line);
    if (line.empty() || ProgressPercent(line) >= 0)
        return false;
    const std::string lower = Lowered(line);
    // Matched anywhere in the lowered line, so the entries must be lower case. The space ending
    // "not a " lets "not a file" match but not "not available".
    static constexpr std::array<std::string_view, 14> kWords = {
        "error",   "fail",      "cannot",  "can't",  "could not",      "couldn't", "unable",
        "invalid", "not found", "no such", "denied", "does not exist", "not a ",   "unsupported"};
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

namespace {

// "NAME: " at the start of a line, where NAME is one word (an encoder names itself so).
std::string_view WithoutName(std::string_view line)
{
    const size_t colon = line.find(':');
    // The line stays whole when the text before the colon is empty or holds a blank: "enc:
    // warning: x" gives "warning: x", while "could not open: x" is unchanged.
    if (colon == std::string_view::npos || colon == 0 ||
        line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
        return line;
    return Trimmed(line.substr(colon + 1));
}

std::string WithoutPrefix(const std::string& line, const std::string& prefix)
{
    if (prefix.empty() || line.compare(0, prefix.size(), prefix) != 0)
        return line;
    const size_t start = line.find_first_not_of(' ', prefix.size());
    // A line that holds nothing but the prefix is returned whole, so the reader never gets an
    // empty message.
    return start == std::string::npos ? line : line.substr(start);
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none: the encoder's strict reader.
size_t SequenceLength(std::string_view text, size_t at, char32_t* code)
{
    return gogo::utf8::sequenceAt(text, at, *code);
}

bool Hidden(char32_t code)
{
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x200E ||
           code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0x061C;
}

} // namespace

bool ReadsAsWarning(std::string_view line)
{
    constexpr std::string_view kWord = "warning";
    const auto startsWithWord = [&](std::string_view text) {
        return text.size() >= kWord.size() && Lowered(text.substr(0, kWord.size())) == kWord;
    };
    line = Trimmed(line);
    return startsWithWord(line) || startsWithWord(WithoutName(line));
}

std::string ShownSafely(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    char escape[12];
    for (size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const size_t length = SequenceLength(text, at, &code);
        // Only the one bad byte is written out and skipped, so a valid character right after it
        // still shows.
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
            shown += escape;
            ++at;
            continue;
        }
        // Must come before the Hidden test, which would have a tab written out as \x09.
        if (code == '\t') {
            shown += ' ';
        } else if (Hidden(code)) {
            std::snprintf(escape, sizeof escape, code < 0x80 ? "\\x%02X" : "\\u%04X", unsigned(code));
            shown += escape;
        } else {
            shown.append(text.substr(at, length));
        }
        at += length;
    }
    return shown;
}

std::string OwnWords(const std::string& line, const std::string& executable, const std::string& input)
{
    // With executable "/usr/bin/enc" and input "a.wav", "enc: warning: a.wav: clipped" loses
    // "enc:" here and the path further down, giving "warning: clipped".
    const std::string own = WithoutPrefix(line, std::filesystem::path(executable).filename().string() + ":");
    const std::string withoutInput = WithoutPrefix(own, input + ":");
    // "warning: INPUT: text" reads as "warning: text".
    constexpr std::string_view kWarning = "warning:";
    if (withoutInput.compare(0, kWarning.size(), kWarning) == 0) {
        const std::string rest = WithoutPrefix(withoutInput.substr(kWarning.size() + 1), input + ":");
        if (rest != withoutInput.substr(kWarning.size() + 1))
            return ShownSafely(std::string(kWarning) + " " + rest);
    }
    return ShownSafely(withoutInput);
}

EncoderOutput::EncoderOutput(const std::string& directory) : fd(OpenAnonymous(directory))
{
    if (fd >= 0)
        OutputWatcher::Instance().Add(this);
}

EncoderOutput::~EncoderOutput()
{
    if (fd >= 0) {
        OutputWatcher::Instance().Remove(this);
        close(fd);
    }
}

bool EncoderOutput::RaiseSkip(off_t to)
{
    off_t current = skipTo.load();
    while (to > current) {
        if (skipTo.compare_exchange_weak(current, to))
            return true;
    }
    return false;
}

void EncoderOutput::Watch()
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return;
    const off_t read = readTo.load();
    if (info.st_size - read <= off_t(kBacklog))
        return;
    // Said before the blocks go, so that a reader that finds it unchanged after a read knows that
    // what it read was still there.
    const off_t from = std::max(read, skipTo.load());
    const off_t to = info.st_size - off_t(kTail);
    if (RaiseSkip(to))
        PunchBelow(fd, from / (1 << 16) * (1 << 16), to);
}

bool EncoderOutput::FollowSkip()
{
    const off_t to = skipTo.load();
    if (to <= offset)
        return false;
    skipped += to - offset;
    offset = to;
    readTo.store(offset);
    // The line being read lost its middle: what is left of it is no line of its own.
    partial.clear();
    overlong = true;
    return true;
}

bool EncoderOutput::Read(size_t limit)
{
    if (fd < 0)
        return false;
    static thread_local std::vector<char> buffer(64 << 10);
    size_t total = 0;
    FollowSkip();
    // A backlog the watcher has not reached yet is skipped here, so that no read goes on long.
    if (struct stat info{}; fstat(fd, &info) == 0 && info.st_size - offset > off_t(kBacklog)) {
        RaiseSkip(info.st_size - off_t(kTail));
        FollowSkip();
    }
    while (total < limit) {
        const ssize_t got = pread(fd, buffer.data(), std::min(buffer.size(), limit - total), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Skipped while it was read: those bytes may be gone already.
        if (FollowSkip()) {
            total += 1;
            continue;
        }
        offset += got;
        readTo.store(offset);
        total += size_t(got);
        Take(std::string_view(buffer.data(), size_t(got)));
    }
    Release();
    return total > 0;
}

void EncoderOutput::ReadAll()
{
    while (Read()) {
    }
    // The unfinished line is taken as complete, so bytes written later would start a new line;
    // this belongs after the encoder's last output.
    if (!partial.empty())
        Line(partial);
    partial.clear();
    overlong = false;
}

void EncoderOutput::Release()
{
    if (offset > released) {
        PunchBelow(fd, released, offset);
        released = offset / (1 << 16) * (1 << 16);
    }
}

void EncoderOutput::Take(std::string_view bytes)
{
    while (!bytes.empty()) {
        // A carriage return ends a line too: progress meters redraw one line with it.
        const size_t end = bytes.find_first_of("\n\r");
        const std::string_view piece = bytes.substr(0, end);
        if (!overlong) {
            // partial never grows past kMaxLine, so this cannot wrap. With 390 bytes held and a
            // piece of 25, ten are added and the rest is dropped up to the line end.
            const size_t room = kMaxLine - partial.size();
            partial.append(piece.substr(0, room));
            overlong = piece.size() > room;
        }
        if (end == std::string_view::npos)
            return;
        // The view points into partial, so Line must copy what it keeps before partial is cleared.
        // The empty line between the two characters of "\r\n" is dropped there.
        Line(partial);
        partial.clear();
        overlong = false;
        bytes.remove_prefix(end + 1);
    }
}

void EncoderOutput::Line(std::string_view line)
{
    const int percent = ProgressPercent(line);
    if (percent >= 0) {
        // A bar never runs backwards.
        progress = std::max(progress, percent);
        return;
    }
    line = Trimmed(line);
    if (line.empty())
        return;
    // Tested before errors, so "warning: cannot read tag" is never kept as the last error.
    if (ReadsAsWarning(line)) {
        // Updated even when the warnings list is full, because Reason falls back on the latest
        // one.
        lastWarning = std::string(line);
        if (warnings.size() < kMaxWarnings)
            warnings.push_back(lastWarning);
        return;
    }
    lastLine = std::string(line);
    if (ReadsAsError(line))
        lastError = lastLine;
}

const std::string& EncoderOutput::Reason() const
{
    if (!lastError.empty())
        return lastError;
    return lastLine.empty() ? lastWarning : lastLine;
}
