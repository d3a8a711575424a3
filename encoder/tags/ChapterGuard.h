// TagLib 1.13 reads the frames a chapter (CHAP) or table of contents (CTOC) embeds by recursion
// without a bound: chapters nested some 20 000 deep overflow the stack. ID3's chapters hold text and
// pictures only, so chapters inside chapters are left out before TagLib sees the tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gogo {

// Renaming a frame leaves its bytes where they are and makes TagLib keep it unparsed.
struct ByteChange {
    std::uint64_t offset; // in the tag's body
    std::string bytes;
};

struct ChapterCheck {
    std::vector<ByteChange> changes; // in order of offset, not overlapping
    std::size_t leftOut = 0;         // chapter frames made inert
    bool dropTag = false;            // the tag cannot be made safe: its body is to be read as empty
};

// Chapter frames in a tag whose body is left as it is: more could nest no deeper than this.
inline constexpr std::size_t safeChapterCount = 64;

// Checks the body of an ID3v2 tag (the bytes after its 10-byte header) of the given major version and
// header flags, walking its frames as TagLib does. A chapter inside a chapter is renamed, as is a
// compressed chapter whose content cannot be seen; where more than safeChapterCount chapter names
// remain outside those (the walk lost its way), the whole tag is dropped.
ChapterCheck checkChapters(const unsigned char* body, std::size_t size, int majorVersion,
                           unsigned char flags);

} // namespace gogo
