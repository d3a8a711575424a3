/*
 * Turns the four header bytes of a frame into sizes and offsets, then uses them to pick bit fields
 * out of the side info. parseFrameHeader has to come first, since its result tells the side info
 * readers where to start and which field widths apply. The padding period needs no frame, just the
 * two rates.
 */
#include "Mp3Frame.h"

#include <numeric>

namespace gogo {

namespace {

constexpr int mpeg1Rates[3] = {44100, 48000, 32000};
constexpr int mpeg1BitRates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int mpeg2BitRates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// Reads bit fields from the side info, most significant bit first.
class BitCursor {
public:
    BitCursor(const uint8_t* bytes, size_t bit) : bytes_(bytes), bit_(bit) {}
    // Checks no bound: the frame must hold its whole side info, up to sideInfoEnd.
    int read(int bits)
    {
        int value = 0;
        for (int i = 0; i < bits; ++i, ++bit_)
            value = (value << 1) | ((bytes_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1);
        return value;
    }
    void skip(int bits) { bit_ += size_t(bits); }

private:
    const uint8_t* bytes_;
    size_t bit_;
};

size_t sideInfoStart(const FrameHeader& header)
{
    return header.crc ? 6 : 4;
}

} // namespace

// Needs only the four header bytes, so the returned size may exceed the size passed in.
std::optional<FrameHeader> parseFrameHeader(const uint8_t* bytes, size_t size)
{
    if (size < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (bytes[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (bytes[1] >> 1) & 3;
    const int bitRateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    // Reserved and free-format codes are refused, which also keeps the table indexes below in
    // range.
    if (version == 1 || layer != 1 || bitRateIndex == 0 || bitRateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader header;
    header.mpeg1 = version == 3;
    header.crc = (bytes[1] & 1) == 0;
    header.bitRate = header.mpeg1 ? mpeg1BitRates[bitRateIndex] : mpeg2BitRates[bitRateIndex];
    header.sampleRate = mpeg1Rates[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    header.padding = (bytes[2] >> 1) & 1;
    header.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    header.modeExtension = (bytes[3] >> 4) & 3;
    // Integer division drops the fraction: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
    // padding.
    header.size = size_t((header.mpeg1 ? 144000 : 72000) * header.bitRate / header.sampleRate) +
                  (header.padding ? 1 : 0);
    const size_t side = header.mpeg1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    header.sideInfoEnd = sideInfoStart(header) + side;
    if (header.size < header.sideInfoEnd)
        return std::nullopt;
    return header;
}

int mainDataBegin(const FrameHeader& header, const uint8_t* frame)
{
    BitCursor cursor(frame, sideInfoStart(header) * 8);
    return cursor.read(header.mpeg1 ? 9 : 8);
}

int mainDataBits(const FrameHeader& header, const uint8_t* frame)
{
    BitCursor cursor(frame, sideInfoStart(header) * 8);
    // Passes main_data_begin, the private bits and, in MPEG-1, four scfsi bits per channel: 20
    // bits for MPEG-1 stereo.
    if (header.mpeg1)
        cursor.skip(9 + (header.channels == 1 ? 5 : 3) + 4 * header.channels);
    else
        cursor.skip(8 + header.channels);
    const int granules = header.mpeg1 ? 2 : 1;
    // Each granule and channel: part2_3_length, then 47 bits (MPEG-1) or 51 (MPEG-2) of coding choices.
    int bits = 0;
    for (int i = 0; i < granules * header.channels; ++i) {
        bits += cursor.read(12);
        cursor.skip(header.mpeg1 ? 47 : 51);
    }
    return bits;
}

int paddingPeriod(int sampleRate, int bitRate)
{
    const long slots = (sampleRate >= 32000 ? 144000L : 72000L) * bitRate;
    const long fraction = slots % sampleRate;
    // At 44100 Hz and 128 kbit/s the remainder is 42300, its gcd with the rate 900, so the period
    // is 49 frames.
    return fraction == 0 ? 1 : int(sampleRate / std::gcd(fraction, long(sampleRate)));
}

} // namespace gogo
