// What an encoder says while it works. Its standard output and error go to an anonymous file, not
// a pipe: a file never blocks the writer, never ends it with SIGPIPE, and stays writable after the
// program has quit or crashed, so an encoder left running finishes its file. The program reads
// the file from where it left off, keeps only the last progress, the lines that may say why it
// failed, and its first warnings, and frees the part it has read. Where the encoder writes faster
// than the program reads, all but its last kTail bytes are passed over unread and freed at once by
// a watcher thread: a flood costs neither memory, nor disk, nor the window's time.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// "progress N%" with N from 0 to 100, spaces around allowed; -1 for anything else.
int ProgressPercent(std::string_view line);

// Whether a line reads as the encoder saying what went wrong. It only chooses among the lines that
// could give the reason; it never decides that there is none.
bool ReadsAsError(std::string_view line);

// Whether a line is a warning: "warning" (any case) at its start, or after the encoder's name.
bool ReadsAsWarning(std::string_view line);

// The text as it may be shown: every byte that is not printable UTF-8 (control characters, bytes
// in no valid sequence) and every character that changes the direction of the text around it
// written out as \xNN or \uNNNN, so that what an encoder says can neither hide nor reorder the
// rest.
std::string ShownSafely(std::string_view text);

// What an encoder line says, in its own words: without the encoder's name and the input's path at
// its start (the report names both already), shown safely.
std::string OwnWords(const std::string& line, const std::string& executable, const std::string& input);

class EncoderOutput {
public:
    // Makes the file in `directory` (the system's temporary directory when empty). Where none can
    // be made, Descriptor() is -1 and the encoder keeps the program's own output.
    explicit EncoderOutput(const std::string& directory = {});
    ~EncoderOutput();
    EncoderOutput(const EncoderOutput&) = delete;
    EncoderOutput& operator=(const EncoderOutput&) = delete;

    // What the encoder's standard output and error are made of.
    int Descriptor() const { return fd; }

    // Takes in what was written since the last read, at most `limit` bytes; answers whether
    // anything new came.
    bool Read(size_t limit = kReadLimit);
    // Everything written so far; a last line without its line end counts as a line.
    void ReadAll();

    // The highest percentage reported so far, -1 before the first progress line.
    int Progress() const { return progress; }
    // Why it failed, at most kMaxLine bytes, as it wrote it: the last line that reads as an error,
    // else its last line that is neither progress nor a warning, else its last warning; empty only
    // when it said nothing but progress.
    const std::string& Reason() const;
    // The warnings it gave, in order: the first kMaxWarnings of them.
    const std::vector<std::string>& Warnings() const { return warnings; }

    // A read takes at most this much; a backlog longer than kBacklog is skipped to its last kTail
    // bytes, where the reason and the latest progress are.
    static constexpr size_t kReadLimit = 128 << 10;
    static constexpr size_t kBacklog = 256 << 10;
    static constexpr size_t kTail = 64 << 10;
    // How many bytes were passed over unread so far (the watcher's or Read's skips).
    off_t Skipped() const { return skipped; }
    static constexpr size_t kMaxLine = 400;
    static constexpr size_t kMaxWarnings = 10;

    // Feeds bytes as if read from the file (tests and the reader share this).
    void Take(std::string_view bytes);

    // Called by the watcher: passes over a backlog too long to read and frees it.
    void Watch();

private:
    void Line(std::string_view line);
    void Release();
    // Moves past what the watcher skipped; answers whether it did.
    bool FollowSkip();
    // Moves the skip forward to `to`, never back; answers whether it moved.
    bool RaiseSkip(off_t to);

    int fd = -1;
    off_t offset = 0;             // how far the file has been read
    std::atomic<off_t> readTo{0}; // `offset`, for the watcher
    std::atomic<off_t> skipTo{0}; // where the watcher skipped to
    off_t skipped = 0;
    off_t released = 0; // how much of it has been given back to the file system
    std::string partial;
    bool overlong = false; // the line being read is past kMaxLine: the rest of it is dropped
    int progress = -1;
    std::string lastError;   // the last line that reads as an error
    std::string lastLine;    // the last that is neither progress nor a warning
    std::string lastWarning; // the last warning
    std::vector<std::string> warnings;
};
