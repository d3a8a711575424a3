// Whether a sound file holds metadata TagLib would read, found without TagLib: loading it costs every
// start of the encoder about a millisecond, so it is loaded only for a source that may have tags.
#pragma once

namespace gogo {

// Looks at the metadata blocks (FLAC), the comment packet (Ogg Vorbis and Opus), the chunks (WAV,
// AIFF) or the tags (MP3) of the file open on fd, with pread(). True when any holds something, or when
// the file is not laid out as expected, so that TagLib has a look; false for formats TagLib does not
// read.
bool mayHoldTags(int fd, int sndfileFormat);

} // namespace gogo
