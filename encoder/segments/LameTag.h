// The Info tag that LAME writes into the first frame, made to describe a stream it did not see whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace gogo {

// What a tag says about its stream.
struct TagFacts {
    uint32_t frames = 0;      // audio frames after the tag frame
    uint32_t streamBytes = 0; // the tag frame and every audio frame
    uint16_t musicCrc = 0;    // over the audio frames' bytes
    int modeExtension = 0;    // of the last audio frame, which LAME copies into the tag frame's header
    int encoderDelay = 0;     // samples before the input's first, and after its last, that players drop
    int padding = 0;
};

// CRC-16 as LAME computes it for the tag (polynomial 0xA001, reflected), continued from crc.
uint16_t tagCrc16(uint16_t crc, const uint8_t* data, size_t size);

// The 100-entry seek table LAME writes for `frames` frames of one bit rate.
std::array<uint8_t, 100> constantRateSeekTable(uint32_t frames);

// The padding LAME adds after `samples` input samples so that the last frame is complete and decodable.
int encoderPadding(uint64_t samples, int samplesPerFrame);

// Rewrites the stream-dependent fields of a LAME Info tag frame in place and its CRC after them.
// False when the frame holds no such tag.
bool rewriteLameTag(uint8_t* frame, size_t size, const TagFacts& facts);

// Reads them back, for checks; false when the frame holds no LAME Info tag.
bool readLameTag(const uint8_t* frame, size_t size, TagFacts& facts);

} // namespace gogo
