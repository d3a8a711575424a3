// An output file that appears under its name only when it is complete.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>

namespace gogo {

// The data go to an unnamed file in the target's directory (O_TMPFILE), so that even SIGKILL, which
// Tarnwick's Skip and Stop send, leaves nothing behind. Where the file system has no unnamed files
// (FUSE, vfat, NFS, CIFS), a named one is used: ".NAME.gogo-XXXXXX", removed on failure and on SIGTERM,
// SIGINT and SIGHUP. Only SIGKILL leaves it; the next PendingFile in that directory that needs a named
// file removes every such file that is provably a leftover: its exact name shape, this user's, held
// locked by no running gogo, and starting with the mark that stands in for the first bytes of the data
// until commit(). commit() writes those bytes, flushes the data to disk and renames the file over
// the target, so a reader sees either the old file or the complete new one. A PendingFile destroyed
// without a successful commit() leaves no trace. Only one PendingFile exists at a time: the signal
// handlers know of one name.
class PendingFile {
public:
    // Installs the handlers that remove a named temporary file when the program is told to stop.
    static void installSignalCleanup();

    // Returns nullptr and sets error when no file can be created beside target, or when target could
    // not take it in the end (a directory, a name too long, a file this user may not write).
    static std::unique_ptr<PendingFile> create(const std::string& target, std::string& error);

    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool write(const unsigned char* data, size_t size, std::string& error);
    bool writeAt(off_t offset, const unsigned char* data, size_t size, std::string& error);
    bool commit(std::string& error);

private:
    PendingFile(std::string target, int fd, std::string tempPath);
    bool linkUnderTemporaryName(std::string& error);
    // Writes all of `data` at `offset`, or at the end when it is negative.
    bool writeAll(const unsigned char* data, size_t size, off_t offset, std::string& error);
    void discard();

    std::string target_;
    int fd_;
    std::string tempPath_; // empty while the file has no name
    bool committed_ = false;
    static constexpr size_t markSize = 16;
    off_t end_ = 0;                              // where write() appends
    off_t flushing_ = 0;                         // written back from here on only at commit()
    std::array<unsigned char, markSize> head_{}; // the data's first bytes, in whose place the mark stands
};

} // namespace gogo
