#include "WavCheck.h"

#include "ChunkWalker.h"

#include <sys/stat.h>

namespace gogo {

namespace {

// Whether a well-formed chunk starts at pos: an empty data chunk with more chunks behind it is just
// empty, not a size that was never written.
bool chunkAt(const ChunkWalker& walker, std::uint64_t pos)
{
    const std::string chunk = walker.read(pos, 8);
    if (chunk.size() < 8)
        return false;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(chunk[size_t(i)]);
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return pos + 8 + littleEndian32(chunk, 4) <= walker.fileSize();
}

} // namespace

WavData inspectWavData(int fd)
{
    WavData result;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return result;
    const std::uint64_t fileSize = std::uint64_t(st.st_size);

    ChunkWalker walker(fd, fileSize, ChunkWalker::Sizes::Little32, 12);
    const std::string header = walker.read(0, 12);
    if (header.size() < 12 || header.compare(8, 4, "WAVE") != 0)
        return result;
    const bool rf64 = header.starts_with("RF64");
    if (!rf64 && !header.starts_with("RIFF"))
        return result;

    // RF64 keeps the 64-bit data size in the "ds64" chunk, which comes first.
    std::uint64_t ds64DataSize = 0;
    bool haveDs64 = false;
    while (const auto chunk = walker.next()) {
        if (rf64 && chunk->is("ds64") && chunk->size >= 16) {
            const std::string sizes = walker.read(chunk->body, 16);
            if (sizes.size() < 16)
                return result;
            ds64DataSize = littleEndian64(sizes, 8);
            haveDs64 = true;
        } else if (chunk->is("data")) {
            const std::uint64_t length = chunk->size;
            std::uint64_t declared = length;
            if (rf64 && length == 0xFFFFFFFFu) {
                if (!haveDs64)
                    return result;
                declared = ds64DataSize;
            } else if (length == 0xFFFFFFFFu) {
                return result; // left open by a streaming writer; libsndfile reads to the end
            }
            result.declared = declared;
            result.present = fileSize - chunk->body;
            result.sizeOffset = chunk->at + 4;
            if (length == 0 && result.present > 0 && !chunkAt(walker, chunk->body))
                result.state = WavData::State::SizeZero;
            else if (declared > result.present)
                result.state = WavData::State::Truncated;
            return result;
        }
    }
    return result;
}

} // namespace gogo
