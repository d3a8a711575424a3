#include "LameTag.h"

#include "Mp3Frame.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace gogo {

namespace {

// Offsets from the "Info" magic, as LAME 3.100 lays the tag out.
constexpr size_t framesAt = 8;
constexpr size_t bytesAt = 12;
constexpr size_t tocAt = 16;
constexpr size_t lameAt = 116;
constexpr size_t delayAt = lameAt + 25;
constexpr size_t musicLengthAt = lameAt + 32;
constexpr size_t musicCrcAt = lameAt + 36;
constexpr size_t tagCrcAt = lameAt + 38;

void put32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}
void put16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value >> 8);
    at[1] = uint8_t(value);
}
uint32_t get32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | at[2] << 8 | at[3];
}
uint16_t get16(const uint8_t* at)
{
    return uint16_t(at[0] << 8 | at[1]);
}

// Where "Info" starts, or 0 when the frame carries no LAME tag.
size_t infoOffset(const uint8_t* frame, size_t size)
{
    const auto header = parseFrameHeader(frame, size);
    if (!header)
        return 0;
    // LAME writes the tag right after the side info, where it would be without a CRC.
    const size_t at = header->sideInfoEnd - (header->crc ? 2 : 0);
    if (at + tagCrcAt + 2 > size || std::memcmp(frame + at, "Info", 4) != 0 ||
        std::memcmp(frame + at + lameAt + 4, "LAME", 4) != 0)
        return 0;
    return at;
}

} // namespace

namespace {

constexpr std::array<uint16_t, 256> crcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table[i] = crc;
    }
    return table;
}

// For eight bytes at a time: slices[n][b] is the table's entry for byte b followed by n zero bytes.
constexpr std::array<std::array<uint16_t, 256>, 8> crcSlices()
{
    std::array<std::array<uint16_t, 256>, 8> slices{};
    slices[0] = crcTable();
    for (size_t n = 1; n < slices.size(); ++n)
        for (size_t b = 0; b < 256; ++b)
            slices[n][b] = uint16_t((slices[n - 1][b] >> 8) ^ slices[0][slices[n - 1][b] & 0xFF]);
    return slices;
}

constexpr std::array<std::array<uint16_t, 256>, 8> crcBytes = crcSlices();

} // namespace

uint16_t tagCrc16(uint16_t crc, const uint8_t* data, size_t size)
{
    // The whole MP3 goes through this, as it is written: eight bytes at a time by table.
    const auto& t = crcBytes;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint8_t* d = data + i;
        crc = uint16_t(t[7][(crc ^ d[0]) & 0xFF] ^ t[6][(crc >> 8) ^ d[1]] ^ t[5][d[2]] ^ t[4][d[3]] ^
                       t[3][d[4]] ^ t[2][d[5]] ^ t[1][d[6]] ^ t[0][d[7]]);
    }
    for (; i < size; ++i)
        crc = uint16_t((crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF]);
    return crc;
}

std::array<uint8_t, 100> constantRateSeekTable(uint32_t frames)
{
    // LAME keeps a running sum every `want` frames in 400 slots and halves them when full; at one bit
    // rate every frame adds the same, so the sums count frames.
    constexpr int slots = 400;
    std::vector<long> bag(slots);
    long sum = 0;
    int seen = 0, want = 1, pos = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        ++sum;
        if (++seen < want)
            continue;
        if (pos < slots) {
            bag[size_t(pos++)] = sum;
            seen = 0;
        }
        if (pos == slots) {
            for (int i = 1; i < slots; i += 2)
                bag[size_t(i / 2)] = bag[size_t(i)];
            want *= 2;
            pos /= 2;
        }
    }
    std::array<uint8_t, 100> toc{};
    if (pos <= 0)
        return toc;
    for (int i = 1; i < 100; ++i) {
        // The same float steps as LAME's, so that every entry rounds the same way.
        const float j = float(i) / 100.0f;
        int index = int(std::floor(j * float(pos)));
        if (index > pos - 1)
            index = pos - 1;
        const float act = float(bag[size_t(index)]);
        const float total = float(sum);
        const int point = int(256.0 * double(act) / double(total));
        toc[size_t(i)] = uint8_t(point > 255 ? 255 : point);
    }
    return toc;
}

int encoderPadding(uint64_t samples, int samplesPerFrame)
{
    // As lame_encode_flush: the encoder delay of 576 counts in, and at least 576 samples follow.
    const int rest = int((samples + 576) % uint64_t(samplesPerFrame));
    int padding = samplesPerFrame - rest;
    if (padding < 576)
        padding += samplesPerFrame;
    return padding;
}

bool rewriteLameTag(uint8_t* frame, size_t size, const TagFacts& facts)
{
    const size_t info = infoOffset(frame, size);
    if (info == 0)
        return false;
    frame[3] = uint8_t((frame[3] & 0xCF) | ((facts.modeExtension & 3) << 4));
    uint8_t* tag = frame + info;
    put32(tag + framesAt, facts.frames);
    put32(tag + bytesAt, facts.streamBytes);
    const auto toc = constantRateSeekTable(facts.frames);
    std::memcpy(tag + tocAt, toc.data(), toc.size());
    tag[delayAt] = uint8_t(facts.encoderDelay >> 4);
    tag[delayAt + 1] = uint8_t(((facts.encoderDelay & 15) << 4) | ((facts.padding >> 8) & 15));
    tag[delayAt + 2] = uint8_t(facts.padding);
    put32(tag + musicLengthAt, facts.streamBytes);
    put16(tag + musicCrcAt, facts.musicCrc);
    put16(tag + tagCrcAt, tagCrc16(0, frame, info + tagCrcAt));
    return true;
}

bool readLameTag(const uint8_t* frame, size_t size, TagFacts& facts)
{
    const size_t info = infoOffset(frame, size);
    if (info == 0)
        return false;
    const uint8_t* tag = frame + info;
    facts.modeExtension = (frame[3] >> 4) & 3;
    facts.frames = get32(tag + framesAt);
    facts.streamBytes = get32(tag + bytesAt);
    facts.encoderDelay = tag[delayAt] << 4 | tag[delayAt + 1] >> 4;
    facts.padding = (tag[delayAt + 1] & 15) << 8 | tag[delayAt + 2];
    facts.musicCrc = get16(tag + musicCrcAt);
    return true;
}

} // namespace gogo
