// An Ogg Vorbis or Opus file whose comment packet alone is damaged: libvorbis refuses the stream for
// it, though every sample decodes. Read with the packet replaced by an empty one of the same size,
// it loses only its tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gogo {

struct OggPatch {
    std::uint64_t offset;
    std::string bytes;
};

// For the file open on fd (read with pread): the bytes that make its comment packet an empty, valid
// one (the packet and the checksums of its pages), when that packet is damaged; nothing when it is
// whole or the file is no Ogg Vorbis or Opus stream.
std::vector<OggPatch> mendOggComment(int fd);

} // namespace gogo
