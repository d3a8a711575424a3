/*
 * Measures each frame and picture by letting TagLib render it alone, then shrinks a prepared tag
 * until the sum of those sizes meets a byte limit. Pictures go first, the largest before the
 * others; texts are shortened only when no picture is left, and a tag that still does not fit
 * loses its frames. A separate pass caps the characters of each field. Both passes change the
 * PreparedTag in place and add their warnings to its list.
 */
#include "Id3Fit.h"

#include "Id3Fields.h"
#include "Id3Render.h"

#include <algorithm>
#include <id3v2tag.h>

namespace gogo {

namespace {

// The bytes a frame takes in the tag, header included, as TagLib renders it in ID3v2.3.
size_t frameSize(const Id3Frame& frame)
{
    // The tag takes ownership of the released frame and deletes it with itself. Taking off the
    // tag's own header of 10 bytes and the padding leaves the frame, so taglibPadding must equal
    // what TagLib really adds, or the sizes here are off.
    TagLib::ID3v2::Tag alone;
    alone.addFrame(taglibFrame(frame).release());
    return alone.render(TagLib::ID3v2::v3).size() - 10 - taglibPadding;
}

// A picture's frame, header included, as TagLib renders it.
size_t pictureSize(const Id3Picture& picture)
{
    TagLib::ID3v2::Tag alone;
    alone.addFrame(taglibPicture(picture).release());
    return alone.render(TagLib::ID3v2::v3).size() - 10 - taglibPadding;
}

} // namespace

std::string sizeText(size_t bytes)
{
    // Units are powers of 1024, and kB are rounded down: 10239 stays in bytes, 10240 becomes "10
    // kB", 30000 becomes "29 kB".
    if (bytes < 10 << 10)
        return std::to_string(bytes) + " bytes";
    if (bytes < 1 << 20)
        return std::to_string(bytes >> 10) + " kB";
    // Half a unit is added before the shift to round to the nearest tenth: 1572864 bytes give 15,
    // so "1.5 MB"; 1048576 give 10, so "1 MB", as a zero tenth is not written.
    const size_t tenths = (bytes * 10 + (1 << 19)) >> 20;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " MB";
}

std::string pictureName(const Id3Picture& picture)
{
    static const char* const names[] = {"other",
                                        "file icon",
                                        "other file icon",
                                        "front cover",
                                        "back cover",
                                        "leaflet page",
                                        "media",
                                        "lead artist",
                                        "artist",
                                        "conductor",
                                        "band",
                                        "composer",
                                        "lyricist",
                                        "recording location",
                                        "picture during recording",
                                        "picture during performance",
                                        "video capture",
                                        "bright coloured fish",
                                        "illustration",
                                        "band logotype",
                                        "publisher logotype"};
    const std::string name = picture.type >= 0 && picture.type <= 20 ? names[picture.type] : "picture";
    return name + " picture of " + sizeText(picture.data.size());
}

void fitInto(size_t limit, PreparedTag& tag)
{
    size_t total = 10 + taglibPadding;
    // Both run parallel to tag.frames: sizes in rendered bytes, updated as texts are cut, and
    // lengths in characters before the cutting. No frame may be added or removed until the
    // warnings on the texts are made.
    std::vector<size_t> sizes, lengths;
    for (const Id3Frame& frame : tag.frames) {
        sizes.push_back(frameSize(frame));
        lengths.push_back(frame.text.size());
        total += sizes.back();
    }
    for (const Id3Picture& picture : tag.pictures)
        total += pictureSize(picture);
    size_t droppedPictures = 0;
    std::string firstDropped;
    while (total > limit && !tag.pictures.empty()) {
        // The largest is judged by its image data alone, but the total goes down by the whole
        // rendered frame. Name and size must be taken before the erase.
        const auto largest =
            std::max_element(tag.pictures.begin(), tag.pictures.end(),
                             [](const auto& a, const auto& b) { return a.data.size() < b.data.size(); });
        if (droppedPictures++ == 0)
            firstDropped = pictureName(*largest);
        total -= pictureSize(*largest);
        tag.pictures.erase(largest);
    }
    if (droppedPictures == 1)
        tag.warnings.push_back(firstDropped + " left out: more than an ID3v2 tag holds");
    else if (droppedPictures > 1)
        tag.warnings.push_back(std::to_string(droppedPictures) +
                               " pictures left out: more than an ID3v2 tag holds");
    while (total > limit && !tag.frames.empty()) {
        const size_t longest = size_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
        Id3Frame& frame = tag.frames[longest];
        // A frame can be the largest through its description alone. Cutting cannot shrink it
        // further, so without this exit the loop would never end.
        if (frame.text.empty())
            break;
        // A character takes one byte in Latin-1, two or four in UTF-16.
        const size_t over = total - limit;
        // At four bytes a character or fewer, dropping over / 4 characters takes off no more than
        // the excess while the encoding stays the same. A Latin-1 text 1000 bytes over loses 250
        // characters, then is measured again: 750 over, so 187 more. At least one goes each round,
        // so an excess below 4 bytes still shrinks.
        frame.text.resize(frame.text.size() - std::min(frame.text.size(), std::max<size_t>(1, over / 4)));
        const size_t size = frameSize(frame);
        total -= sizes[longest] - size;
        sizes[longest] = size;
    }
    for (size_t i = 0; i < tag.frames.size(); ++i) {
        if (tag.frames[i].text.size() != lengths[i])
            tag.warnings.push_back(spokenName(tag.frames[i]) + ": cut from " + std::to_string(lengths[i]) +
                                   " to " + std::to_string(tag.frames[i].text.size()) +
                                   " characters, the most an ID3v2 tag holds");
    }
    // Comes after the warnings, which match frames to lengths by index.
    std::erase_if(tag.frames, [](const Id3Frame& frame) { return frame.text.empty(); });
    // Here the pictures are gone and no more text could be cut. Without frames too, renderTag
    // returns no bytes.
    if (total > limit)
        tag.frames.clear();
}

void cutLongFields(PreparedTag& tag)
{
    std::string cut;
    size_t count = 0;
    for (Id3Frame& frame : tag.frames) {
        if (frame.text.size() <= fieldCharactersLimit)
            continue;
        // The first three are named, with their length before the cut; five long fields end in
        // "and 2 more".
        if (++count <= 3)
            cut += (cut.empty() ? "" : ", ") + spokenName(frame) + " (" + std::to_string(frame.text.size()) +
                   ")";
        frame.text.resize(fieldCharactersLimit);
    }
    if (count == 0)
        return;
    if (count > 3)
        cut += ", and " + std::to_string(count - 3) + " more";
    tag.warnings.push_back(std::to_string(count) + (count == 1 ? " field" : " fields") + " cut to " +
                           std::to_string(fieldCharactersLimit) +
                           " characters, the most one carries: " + cut);
}

} // namespace gogo
