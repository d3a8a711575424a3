// What libsndfile does not say about an MPEG audio file. Its length comes from a Xing/Info or VBRI
// header where the file has one; without, it is an estimate from the file's size, often thousands of
// frames off (five times the real length for a variable bit rate).
#pragma once

#include <optional>
#include <sndfile.h>
#include <string>

namespace gogo {

struct MpegStream {
    bool lengthHeader = false;  // the first frame is a Xing/Info or VBRI header that gives the length
    long declaredFrames = -1;   // the MPEG frames that header gives; -1 when it gives none
    long wholeFrames = 0;       // the MPEG frames that follow in full, that header's frame not counted
    long long lastFrameEnd = 0; // where the last whole frame ends
    long long fileSize = 0;
};

// Walks the frames of the MPEG audio file open on fd (with pread) from its first one, after an ID3v2
// tag; nothing when no frame is found.
std::optional<MpegStream> walkMpegStream(int fd);

// The length in samples per channel that libsndfile's decoder (libmpg123, set up as libsndfile sets
// it) gives the file, read frame by frame; nothing when it cannot tell.
std::optional<sf_count_t> decodedMpegLength(int fd);

// Where the header gives more frames than the file holds: a phrase to follow "truncated: ".
std::optional<std::string> mpegTruncation(const MpegStream& stream);

} // namespace gogo
