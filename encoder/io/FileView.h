// The input file as libsndfile is to read it: a few of its bytes replaced in memory, or its end
// hidden, without a byte of the file itself changed.
#pragma once

#include <cstdint>
#include <sndfile.h>
#include <string>
#include <vector>

namespace gogo {

class FileView {
public:
    // Over the file open on fd, read with pread; `length` is the file's size.
    FileView(int fd, sf_count_t length) : fd_(fd), fileLength_(length) {}

    // Bytes of the file from `offset` on read as `bytes` instead. Changes do not overlap.
    void replace(sf_count_t offset, std::string bytes);
    // A seek from the end fails, as on a stream: a reader cannot guess a length from the size.
    void hideEnd() { endHidden_ = true; }

    // The view as libsndfile's virtual I/O; the view is its user data.
    static SF_VIRTUAL_IO* io();

    // Reads up to `count` bytes of the view at `position`; fewer at its end or on an error.
    sf_count_t readAt(sf_count_t position, void* data, sf_count_t count) const;
    sf_count_t length() const { return fileLength_; }

private:
    sf_count_t readFile(sf_count_t offset, unsigned char* data, sf_count_t count) const;

    struct Change {
        sf_count_t offset;
        std::string bytes;
    };

    int fd_;
    sf_count_t fileLength_;
    sf_count_t position_ = 0;
    std::vector<Change> changes_; // in the file's offsets
    bool endHidden_ = false;
};

} // namespace gogo
