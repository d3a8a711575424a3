// Files the program keeps for itself (settings, its state, the desktop's MIME and default-application
// files), read without ever blocking and only as far as such a file can be long, and written whole
// beside the old one and renamed over it, so that a link at the name is replaced, never followed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct RegularRead {
    enum Outcome {
        Read,       // `bytes` holds the whole file
        Missing,    // nothing at the name (or a folder on the way is missing)
        NotRegular, // a FIFO, a device, a folder, a socket: skipped unopened or unread
        TooLarge,   // longer than the limit: not a file of that kind
        Unreadable, // refused or failed: `error` says why
        Unusable,   // read, but what it holds means nothing (see NoteUnusableFile)
    };
    Outcome outcome = Missing;
    std::string bytes;
    int error = 0;
};

// Reads `path` (a link is followed, what it names is checked) when it is a regular file of at most
// `limit` bytes. Every outcome but Read and Missing is noted for the user (see TakeSkippedFiles).
RegularRead ReadRegularFile(const std::string& path, size_t limit);

// A file skipped at a read, for the note that says so.
struct SkippedFile {
    std::string path;
    RegularRead::Outcome outcome;
    int error;
};
// A file that was read but holds nothing usable, noted as the skipped ones are.
void NoteUnusableFile(const std::string& path);

// What is at a name, learnt without opening it (a FIFO would wait for a writer for good); a link
// is followed, and what cannot be looked at counts as missing.
enum class FileKind { Missing, Regular, Folder, Other };
FileKind KindOfFile(const std::string& path);
// The same for the entry `name` of the folder open at `folderFd`.
FileKind KindOfFileAt(int folderFd, const char* name);
// A file a library would read that the program kept it from, noted as the skipped ones are.
void NoteNotRegularFile(const std::string& path);
// The files skipped since the last call, each once, in the order met; from any thread.
std::vector<SkippedFile> TakeSkippedFiles();

// Writes `bytes` to a new file beside `path` and renames it over `path`: whatever was at the name (a
// link included) is replaced, no link is followed, and a reader sees the old file or the new one.
// An existing regular file's permissions are kept; a new file gets 0666 less the umask. 0 or an
// errno value; on failure nothing is left behind.
int ReplaceFile(const std::string& path, const std::string& bytes);
