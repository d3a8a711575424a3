// The source's tags as an ID3v2 tag, made by a module of ours on TagLib that is loaded only for a
// source that has tags, so that every other encode starts as fast as without it.
#pragma once

#include <sndfile.h>
#include <string>
#include <vector>

namespace gogo {

struct CarriedTag {
    std::vector<unsigned char> bytes; // the tag, to go before the first frame; empty without tags
    std::vector<std::string> warnings;
};

// The module's file name; it sits beside the encoder.
inline constexpr const char* tagModuleName = "gogo-taglib.so";

// For the sound file open on fd, opened by libsndfile as sound. A source without tags, or one whose
// tags cannot be read, gives no tag; the second with a warning.
CarriedTag carryTags(int fd, SNDFILE* sound, const SF_INFO& info);

} // namespace gogo
