// What libsndfile does not tell about a WAV file: whether its data chunk was cut short, or its size
// never written.
#pragma once

#include <cstdint>

namespace gogo {

struct WavData {
    enum class State {
        Sound,     // a complete file, a size left open by a streaming writer, or not a WAV file at all
        Truncated, // the data chunk declares more than the file holds
        SizeZero,  // the size field is 0 with samples behind it: a recorder that died before closing
    };
    State state = State::Sound;
    std::uint64_t declared = 0;   // the data chunk's size as its header gives it
    std::uint64_t present = 0;    // bytes from the data chunk's start to the end of the file
    std::uint64_t sizeOffset = 0; // where the data chunk's 32-bit size field sits
};

// libsndfile reads a truncated WAV file as a shorter sound without a word, and one whose data size is
// 0 as no sound at all. This walks the chunks of a RIFF or RF64 WAVE file open on fd (read with pread,
// the file position stays) and says which it is.
WavData inspectWavData(int fd);

} // namespace gogo
