// What libsndfile does not tell: whether a WAV file was cut short.
#pragma once

#include <cstdint>

namespace gogo {

struct DataChunkSize {
    std::uint64_t declared = 0;
    std::uint64_t present = 0;
};

// libsndfile reads a truncated WAV file as a shorter sound without a word. This walks the RIFF chunks of
// the open file fd and reports the data chunk's declared and present sizes when it declares more than
// the file holds. Returns false for a complete file, for a size left open by a streaming writer
// (0 or 0xFFFFFFFF), and for anything that is not a plain RIFF WAVE file.
bool findTruncatedData(int fd, DataChunkSize& size);

} // namespace gogo
