#include "Stuffing.h"

#include <vector>

namespace gogo {

std::string drainText(int bits, const std::string& version)
{
    // As LAME 3.100's drain_into_ancillary: "LAME" a byte at a time, then the version if 32 bits
    // are still left.
    std::string text;
    for (const char c : std::string("LAME")) {
        if (bits < 8)
            return text;
        text += c;
        bits -= 8;
    }
    if (bits >= 32) {
        for (size_t i = 0; i < version.size() && bits >= 8; ++i, bits -= 8)
            text += version[i];
    }
    return text;
}

namespace {

// The gap as LAME would write it for this split, with the alternating bits starting at 0.
std::vector<uint8_t> render(const GapSplit& split, const std::string& version)
{
    std::vector<uint8_t> bits;
    bool flag = false;
    for (const int drain : {split.post, split.pre}) {
        const size_t base = bits.size();
        bits.resize(base + size_t(drain));
        writeDrain(drain, version, flag, [&](int i, int bit) { bits[base + size_t(i)] = uint8_t(bit); });
    }
    return bits;
}

bool startsWithL(const uint8_t* bytes, size_t start, int at)
{
    int value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 1) | bitAt(bytes, start + size_t(at + i));
    return value == 'L';
}

// True when the gap holds exactly this split's text, and alternating bits everywhere else.
bool matches(const uint8_t* bytes, size_t start, const GapSplit& split, const std::string& version)
{
    // Most splits fail on the first letter of a drain's text; check that before the whole gap.
    if ((split.post >= 8 && !startsWithL(bytes, start, 0)) ||
        (split.pre >= 8 && !startsWithL(bytes, start, split.post)))
        return false;
    int expectedAlternate = -1;
    int at = 0;
    for (const int drain : {split.post, split.pre}) {
        const std::string text = drainText(drain, version);
        for (int i = 0; i < drain; ++i, ++at) {
            const int bit = bitAt(bytes, start + size_t(at));
            if (i < int(text.size()) * 8) {
                if (bit != ((uint8_t(text[size_t(i / 8)]) >> (7 - i % 8)) & 1))
                    return false;
            } else {
                if (expectedAlternate >= 0 && bit != expectedAlternate)
                    return false;
                expectedAlternate = bit ^ 1;
            }
        }
    }
    return true;
}

} // namespace

std::optional<GapSplit> splitGap(const uint8_t* bytes, size_t start, int bits, bool streamEnd,
                                 const std::string& version)
{
    std::optional<GapSplit> found;
    std::vector<uint8_t> foundLayout;
    const int step = streamEnd ? 1 : 8;
    for (int pre = 0; pre <= bits; pre += step) {
        const GapSplit split{bits - pre, pre};
        if (!matches(bytes, start, split, version))
            continue;
        std::vector<uint8_t> layout = render(split, version);
        if (!found) {
            found = split;
            foundLayout = std::move(layout);
        } else if (layout != foundLayout) {
            return std::nullopt; // two readings that would be written differently: do not guess
        }
    }
    return found;
}

} // namespace gogo
