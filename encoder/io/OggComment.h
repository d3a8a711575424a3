// An Ogg Vorbis or Opus file's header packets as libvorbis and libopus take them, for the mender of a
// damaged comment packet here and for the look for tags that decides whether TagLib is loaded.
//
// A file whose comment packet alone is damaged is refused by libvorbis, though every sample decodes.
// Read with the packet replaced by an empty one of the same size, it loses only its tags.
#pragma once

#include "ChunkWalker.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gogo {

// The first two packets of the file's first logical stream: the identification header and the
// comments, with where each part of the comment lies in the file.
struct OggHeaders {
    struct Span {
        std::uint64_t page;   // where the page holding it starts
        std::uint64_t offset; // where this part of the packet lies
        std::size_t size;
    };
    std::string identification;
    std::string comment;
    std::vector<Span> commentSpans;
};

// Reads the headers page by page with pread. Nothing when the file is no Ogg stream or its pages end
// (or pass 4096, as a comment with pictures may) before both packets are whole. With
// `commentLimit`, reading stops once that many bytes of the comment are in, which is enough to count
// its fields; the packet is then cut there.
// Inline, so that the look for tags, which links only the chunk and text readers, walks the pages as
// the mender does.
inline std::optional<OggHeaders> readOggHeaders(int fd, std::size_t commentLimit = SIZE_MAX)
{
    const ChunkWalker file(fd, 0, ChunkWalker::Sizes::Little32, 0); // its reads only
    OggHeaders headers;
    std::string* packets[2] = {&headers.identification, &headers.comment};
    int packet = 0;
    std::uint64_t at = 0;
    std::uint32_t serial = 0;
    for (int page = 0; page < 4096; ++page) {
        const std::string header = file.read(at, 27);
        if (header.size() < 27 || header.compare(0, 4, "OggS") != 0)
            return {};
        if (page == 0)
            serial = littleEndian32(header, 14);
        const std::string lacing = file.read(at + 27, std::uint8_t(header[26]));
        if (lacing.size() < std::uint8_t(header[26]))
            return {};
        const std::uint64_t data = at + 27 + lacing.size();
        std::size_t dataSize = 0;
        for (const char segment : lacing)
            dataSize += std::uint8_t(segment);
        if (littleEndian32(header, 14) == serial) {
            const std::string bytes = file.read(data, dataSize);
            std::size_t used = 0;
            for (const char c : lacing) {
                const std::size_t segment = std::uint8_t(c);
                if (bytes.size() - used < segment)
                    return {};
                packets[packet]->append(bytes, used, segment);
                if (packet == 1 && segment > 0) {
                    if (!headers.commentSpans.empty() && headers.commentSpans.back().page == at)
                        headers.commentSpans.back().size += segment;
                    else
                        headers.commentSpans.push_back({at, data + used, segment});
                }
                used += segment;
                if (segment < 255 && ++packet == 2)
                    return headers;
                if (packet == 1 && headers.comment.size() >= commentLimit)
                    return headers;
            }
        }
        at = data + dataSize;
    }
    return {};
}

struct OggPatch {
    std::uint64_t offset;
    std::string bytes;
};

// For the file open on fd (read with pread): the bytes that make its comment packet an empty, valid
// one (the packet and the checksums of its pages), when that packet is damaged; nothing when it is
// whole or the file is no Ogg Vorbis or Opus stream.
std::vector<OggPatch> mendOggComment(int fd);

} // namespace gogo
