// The input read from one frame on by a segment of a parallel encode: the file opened again, so that
// neither the caller's reading nor another segment's moves it, and read exactly as the serial encode
// reads it.
#pragma once

#include <memory>
#include <sndfile.h>

namespace gogo {

// The input's samples from one frame on, as 32-bit integers, interleaved.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // 0 at the end or on an error.
    virtual sf_count_t read(int* samples, sf_count_t frames) = 0;
};

// A source over the file open on fd, which must still have the length and channels in expected.
// Null on failure.
std::unique_ptr<SampleSource> openSoundAt(int fd, const SF_INFO& expected, sf_count_t firstFrame);

} // namespace gogo
