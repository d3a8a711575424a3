// The sound file the encoder reads: libsndfile, and what the encoder needs beyond it.
#pragma once

#include <memory>
#include <sndfile.h>
#include <string>
#include <vector>

namespace gogo {

class FileView;

class SoundInput {
public:
    // Opens the sound file on fd, which stays open and the caller's. Returns nullptr and sets error (to
    // follow "INPUT: ") for a file that cannot be encoded. A WAV file whose data size was never written
    // is read to its end, and warning says so.
    static std::unique_ptr<SoundInput> open(int fd, std::string& error, std::string& warning);

    ~SoundInput();
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    const SF_INFO& info() const { return info_; }
    SNDFILE* handle() const { return sound_; }

    // Reads up to `frames` frames, interleaved, as 32-bit integers: an integer sample at its full
    // precision, a float one by the fixed factor 2^31 (clipped beyond ±1.0), so that every format
    // keeps its level. Returns the frames read; 0 at the end or on a read error (sf_error says).
    sf_count_t read(int* samples, sf_count_t frames);

    // A description of libsndfile's last error, without its full stop.
    std::string error() const;

private:
    SoundInput() = default;

    SNDFILE* sound_ = nullptr;
    SF_INFO info_{};
    std::unique_ptr<FileView> view_; // the file as libsndfile reads it where it is mended in memory
    std::vector<double> buffer_;
};

// libsndfile's message for the error of file (nullptr: the last open), without its full stop.
std::string soundError(SNDFILE* file);

} // namespace gogo
