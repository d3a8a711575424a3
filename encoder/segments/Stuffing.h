// The bits LAME writes where a frame's main data leaves room: the text "LAME" and its version, then bits
// that alternate 0, 1, 0, ... with a phase that runs from the stream's start. Segments encoded apart each
// start that phase afresh, so a joined stream must have its stuffing written again with one phase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace gogo {

// One gap between two frames' main data holds what LAME drained after the earlier frame ("post") and
// before the later one ("pre", whole bytes). At the stream's end "pre" is the final flush, any length.
struct GapSplit {
    int post = 0;
    int pre = 0;
    bool operator==(const GapSplit&) const = default;
};

// The bytes LAME writes as text in a drain of `bits` bits; the rest of the drain alternates.
std::string drainText(int bits, const std::string& version);

// How LAME split the `bits` bits from bit `start` of `bytes` into its two drains, or nothing when no
// split gives exactly those bits or two splits lay text in different places.
std::optional<GapSplit> splitGap(const uint8_t* bytes, size_t start, int bits, bool streamEnd,
                                 const std::string& version);

inline int bitAt(const uint8_t* bytes, size_t bit)
{
    return (bytes[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// LAME's drain of `bits` bits, with the alternating bit's phase carried in `flag`: put(i, bit) for
// each bit i of the drain.
template <typename Put> void writeDrain(int bits, const std::string& version, bool& flag, Put&& put)
{
    const std::string text = drainText(bits, version);
    int at = 0;
    for (const char c : text)
        for (int b = 7; b >= 0; --b)
            put(at++, (uint8_t(c) >> b) & 1);
    for (; at < bits; ++at) {
        put(at, flag ? 1 : 0);
        flag = !flag;
    }
}

} // namespace gogo
