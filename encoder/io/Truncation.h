// Whether a sound file other than WAV was cut short. libsndfile reads most of them as a shorter sound
// without a word (AIFF, Sony Wave64, AU, Ogg) or calls them malformed (CAF).
#pragma once

#include <optional>
#include <string>

namespace gogo {

// Recognises the file open on fd by its first bytes (read with pread) and, where its header declares
// how much sound follows and the file holds less, or an Ogg stream lacks its last page, says so in a
// phrase that follows "truncated: "; an MPEG audio file is cut short where a Xing/Info or VBRI header
// gives more frames than follow it. Nothing for a complete file, a size left open (AU's unknown
// size, CAF's -1) and every other format.
std::optional<std::string> findTruncation(int fd);

} // namespace gogo
