// Which inputs a segment may read from the middle on: those where libsndfile's seek gives exactly the
// samples that reading from the start gives there.
#pragma once

#include <sndfile.h>

namespace gogo {

// True for uncompressed codings and for codecs whose blocks decode on their own (FLAC, ALAC, IMA and MS
// ADPCM). False for codecs whose decoder carries state from block to block, which a seek must guess:
// Ogg (Vorbis, Opus), MP3, and the stateful ADPCMs.
bool seeksExactly(const SF_INFO& info);

} // namespace gogo
