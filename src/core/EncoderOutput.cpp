#include "core/EncoderOutput.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

std::string_view Trimmed(std::string_view text)
{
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
    const std::string dir = directory.empty() ? QFile::encodeName(QDir::tempPath()).toStdString() : directory;
    // Never linked into the directory: nothing to clean up, whoever ends first.
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = dir + "/tarnwick-output-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

} // namespace

int ProgressPercent(std::string_view line)
{
    line = Trimmed(line);
    constexpr std::string_view kWord = "progress";
    if (line.substr(0, kWord.size()) != kWord || line.size() < kWord.size() + 3 || line.back() != '%')
        return -1;
    std::string_view rest = line.substr(kWord.size(), line.size() - kWord.size() - 1);
    if (!std::isspace(static_cast<unsigned char>(rest.front())))
        return -1;
    rest = Trimmed(rest);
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
    static constexpr std::array<std::string_view, 14> kWords = {
        "error",   "fail",      "cannot",  "can't",  "could not",      "couldn't", "unable",
        "invalid", "not found", "no such", "denied", "does not exist", "not a ",   "unsupported"};
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

EncoderOutput::EncoderOutput(const std::string& directory) : fd(OpenAnonymous(directory)) {}

EncoderOutput::~EncoderOutput()
{
    if (fd >= 0)
        close(fd);
}

bool EncoderOutput::Read(size_t limit)
{
    if (fd < 0)
        return false;
    static thread_local std::vector<char> buffer(64 << 10);
    size_t total = 0;
    while (total < limit) {
        const ssize_t got = pread(fd, buffer.data(), std::min(buffer.size(), limit - total), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        offset += got;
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
    if (!partial.empty())
        Line(partial);
    partial.clear();
    overlong = false;
}

void EncoderOutput::Release()
{
    // Whole blocks behind the reader go back to the file system; the file keeps its size, so the
    // writer's offset stays where it is.
    constexpr off_t kBlock = 1 << 20;
    const off_t upTo = offset / kBlock * kBlock;
    if (upTo > released &&
        fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, released, upTo - released) == 0)
        released = upTo;
}

void EncoderOutput::Take(std::string_view bytes)
{
    while (!bytes.empty()) {
        // A carriage return ends a line too: progress meters redraw one line with it.
        const size_t end = bytes.find_first_of("\n\r");
        const std::string_view piece = bytes.substr(0, end);
        if (!overlong) {
            const size_t room = kMaxLine - partial.size();
            partial.append(piece.substr(0, room));
            overlong = piece.size() > room;
        }
        if (end == std::string_view::npos)
            return;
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
    if (ReadsAsError(line))
        lastError = std::string(Trimmed(line));
}
