// One MPEG audio layer III frame as LAME writes it: the header, the side info, and where its main data
// lies in the bit reservoir. Pure functions over bytes, for the segment joiner and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace gogo {

struct FrameHeader {
    bool mpeg1 = true;    // MPEG-1 (two granules of 576 samples); otherwise MPEG-2 or 2.5 (one)
    bool crc = false;     // a 16-bit CRC follows the header
    int bitRate = 0;      // kbit/s
    int sampleRate = 0;   // Hz
    bool padding = false; // one more byte in this frame
    int channels = 2;
    int modeExtension = 0;  // joint stereo: which of M/S and intensity stereo this frame uses
    size_t size = 0;        // the whole frame in bytes
    size_t sideInfoEnd = 0; // header, CRC and side info in bytes: where the frame's own main data bytes start
};

// The header of the frame that starts at bytes[0], or nothing when it is not a layer III frame header.
std::optional<FrameHeader> parseFrameHeader(const uint8_t* bytes, size_t size);

// From the side info of a frame (starting at its header):
// main_data_begin, the bytes of main data that lie before this frame's header.
int mainDataBegin(const FrameHeader& header, const uint8_t* frame);
// The bits of Huffman-coded main data (part2_3_length summed over granules and channels).
int mainDataBits(const FrameHeader& header, const uint8_t* frame);

// Samples per channel in one frame.
inline int samplesPerFrame(bool mpeg1)
{
    return mpeg1 ? 1152 : 576;
}

// LAME pads frames by an accumulator that runs from the stream's first audio frame; its pattern repeats
// after this many frames. An encoder started at a multiple of it writes frames of the same sizes as one
// started at the beginning.
int paddingPeriod(int sampleRate, int bitRate);

} // namespace gogo
