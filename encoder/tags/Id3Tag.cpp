/*
 * Reads the metadata of an open source and makes the bytes of an ID3v2.3 tag from it. makeId3v2Tag
 * collects the fields, prepareTag turns them into frames and pictures within the limits, and
 * renderTag writes the result. Warnings gather in the PreparedTag on the way and come back beside
 * the bytes, so a value that cannot be carried costs a line of text and not the whole tag.
 */
#include "Id3Tag.h"

#include "Id3Fields.h"
#include "Id3Fit.h"
#include "Id3Values.h"

#include <algorithm>
#include <map>
#include <set>
#include <sndfile.h>

namespace gogo {

namespace {

void addPictures(SourceTags& tags, PreparedTag& tag)
{
    // The front cover is the first picture that says it is one, else the first of all.
    auto& pictures = tags.pictures;
    auto front =
        std::find_if(pictures.begin(), pictures.end(), [](const SourcePicture& p) { return p.type == 3; });
    if (front == pictures.end())
        front = pictures.begin();
    size_t others = 0;
    std::set<std::u32string> descriptions;
    std::map<std::u32string, int> next; // by description: the number its next copy gets
    std::vector<std::string> leftOut;   // the first named
    size_t leftOutBytes = 0;
    for (auto it = pictures.begin(); it != pictures.end(); ++it) {
        // A type outside 0 to 20 becomes 0, which keeps the later cast to TagLib's type in range.
        // The image data is moved, not copied, so the source's picture is used up.
        Id3Picture picture{it->type < 0 || it->type > 20 ? 0 : it->type, it->mimeType,
                           decode(it->description), std::move(it->data)};
        if (picture.data.empty())
            continue;
        if (picture.mimeType.empty())
            picture.mimeType = picture.data.starts_with("\x89PNG")    ? "image/png"
                               : picture.data.starts_with("\xff\xd8") ? "image/jpeg"
                                                                      : "image/";
        if (it != front) {
            // A picture left out does not count towards the sum, so a smaller one after it can
            // still fit: of 600, 700 and 300 kB the first and third are carried. The front cover
            // is not counted at all.
            if (others + picture.data.size() > otherPicturesLimit) {
                if (leftOut.empty())
                    leftOut.push_back(pictureName(picture));
                else
                    leftOut.resize(leftOut.size() + 1);
                leftOutBytes += picture.data.size();
                continue;
            }
            others += picture.data.size();
        }
        // ID3v2 allows one picture for each description: the next number not taken, kept for each.
        const std::u32string base = picture.description;
        // The insert both tests a description and reserves it. Three pictures called "Back" become
        // "Back", "Back (2)" and "Back (3)"; without a description they become "", "(2)" and
        // "(3)". A number already taken by another picture's own description is passed over.
        for (int& n = next.try_emplace(base, 2).first->second;
             !descriptions.insert(picture.description).second;)
            picture.description =
                base + (base.empty() ? U"" : U" ") + U"(" + decode(std::to_string(n++)) + U")";
        tag.pictures.push_back(std::move(picture));
    }
    if (leftOut.size() == 1)
        tag.warnings.push_back(leftOut.front() +
                               " left out: pictures besides the front cover are carried up to " +
                               sizeText(otherPicturesLimit) + " in all");
    else if (leftOut.size() > 1)
        tag.warnings.push_back(std::to_string(leftOut.size()) + " pictures left out (" +
                               sizeText(leftOutBytes) +
                               " in all): pictures besides the front cover are carried up to " +
                               sizeText(otherPicturesLimit) + " in all");
}

} // namespace

PreparedTag prepareTag(SourceTags tags, size_t limit)
{
    PreparedTag tag;
    if (tags.unreadable) {
        tag.warnings.push_back("its metadata cannot be read; the MP3 has no tag from it");
        return tag;
    }
    tag.warnings = tags.warnings;
    addFields(tags, tag);
    std::erase_if(tag.frames, [](const Id3Frame& frame) { return frame.text.empty(); });
    // The order matters: fields are capped before fitInto measures them, and the pictures must be
    // in by then, since it gives them up before it cuts any text.
    cutLongFields(tag);
    addPictures(tags, tag);
    fitInto(limit, tag);
    return tag;
}

TagResult makeId3v2Tag(const TagRequest& request)
{
    TagResult result;
    SourceTags tags = readSourceTags(request.fd, request.format);
    if (!tags.unreadable) {
        // The mask keeps the container type and drops the sample encoding held in the same number.
        const int type = request.format & SF_FORMAT_TYPEMASK;
        addSndfileStrings(tags, request.sndfileStrings, type == SF_FORMAT_FLAC || type == SF_FORMAT_OGG);
    }
    // Room for the two frames of LAME's below.
    PreparedTag tag = prepareTag(std::move(tags), id3v2Limit - 512);
    // A source with nothing to carry gets no tag just for these two frames. They are added after
    // fitInto and never measured, so together they must stay within the 512 bytes kept back above.
    if (!tag.frames.empty() || !tag.pictures.empty()) {
        // What LAME writes of its own into a tag: the encoder and the length in milliseconds.
        tag.frames.push_back({"TSSE", decode(request.encoder)});
        if (request.lengthMs >= 0)
            tag.frames.push_back({"TLEN", decode(std::to_string(request.lengthMs))});
    }
    // Taken out first, because renderTag uses up the tag and returns only bytes.
    result.warnings = std::move(tag.warnings);
    result.tag = renderTag(std::move(tag));
    return result;
}

} // namespace gogo
