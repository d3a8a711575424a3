/*
 * Turns the frames and pictures of a prepared tag into TagLib's frame objects and renders them to
 * the bytes of an ID3v2.3 tag. The frame id decides which TagLib class is used, with plain text as
 * the fallback. Each new frame is owned by the caller until renderTag releases it to the TagLib
 * tag. The same two conversions serve for measuring a tag beforehand, so a change to them also
 * changes what fitInto counts.
 */
#include "Id3Render.h"

#include "Id3Values.h"

#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <id3v2tag.h>
#include <textidentificationframe.h>
#include <uniquefileidentifierframe.h>
#include <unsynchronizedlyricsframe.h>
#include <urllinkframe.h>

namespace gogo {

namespace {

TagLib::String taglibText(const std::u32string& text)
{
    return TagLib::String(toUtf8(text), TagLib::String::UTF8);
}

} // namespace

std::unique_ptr<TagLib::ID3v2::Frame> taglibFrame(const Id3Frame& frame)
{
    std::unique_ptr<TagLib::ID3v2::Frame> out;
    if (frame.id == "COMM") {
        // Latin-1 is only the encoding asked for: TagLib switches to UTF-16 when a text does not
        // fit it, as in the text frames below.
        auto comment = std::make_unique<TagLib::ID3v2::CommentsFrame>(TagLib::String::Latin1);
        // Three bytes are read whatever the string holds, so language must have three characters
        // before a COMM or USLT frame comes here.
        comment->setLanguage(TagLib::ByteVector(frame.language.data(), 3));
        comment->setDescription(taglibText(frame.description));
        comment->setText(taglibText(frame.text));
        out = std::move(comment);
    } else if (frame.id == "USLT") {
        auto lyrics = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::Latin1);
        lyrics->setLanguage(TagLib::ByteVector(frame.language.data(), 3));
        lyrics->setDescription(taglibText(frame.description));
        lyrics->setText(taglibText(frame.text));
        out = std::move(lyrics);
    } else if (frame.id[0] == 'W') {
        auto url = std::make_unique<TagLib::ID3v2::UrlLinkFrame>(TagLib::ByteVector(frame.id.data(), 4));
        url->setUrl(taglibText(frame.text));
        out = std::move(url);
    } else if (frame.id == "IPLS") {
        // Written as ID3v2.4's TIPL, which TagLib renders as IPLS in ID3v2.3.
        auto people =
            std::make_unique<TagLib::ID3v2::TextIdentificationFrame>("TIPL", TagLib::String::Latin1);
        TagLib::StringList entries;
        // Splits at the NULs: "producer", NUL, "Ann", NUL gives two entries, and the closing NUL
        // adds no empty third. A last entry without its NUL is kept too, since substr stops at the
        // end of the text when find returns npos.
        for (size_t at = 0; at < frame.text.size();) {
            const size_t end = frame.text.find(U'\0', at);
            entries.append(taglibText(frame.text.substr(at, end - at)));
            at = end == std::u32string::npos ? frame.text.size() : end + 1;
        }
        people->setText(entries);
        out = std::move(people);
    } else if (frame.id == "TXXX") {
        auto user = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::Latin1);
        user->setDescription(taglibText(frame.description));
        user->setText(taglibText(frame.text));
        out = std::move(user);
    } else if (frame.id == "UFID") {
        // The identifier is handed over as bytes with an explicit length, not as text in an
        // encoding TagLib would choose.
        const std::string id = toUtf8(frame.text);
        out = std::make_unique<TagLib::ID3v2::UniqueFileIdentifierFrame>(
            taglibText(frame.description),
            TagLib::ByteVector(id.data(), static_cast<unsigned int>(id.size())));
    } else {
        auto text = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(
            TagLib::ByteVector(frame.id.data(), 4), TagLib::String::Latin1);
        text->setText(taglibText(frame.text));
        out = std::move(text);
    }
    return out;
}

std::unique_ptr<TagLib::ID3v2::Frame> taglibPicture(const Id3Picture& picture)
{
    auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
    frame->setTextEncoding(TagLib::String::Latin1); // UTF-16 when the description needs it
    frame->setMimeType(TagLib::String(picture.mimeType, TagLib::String::UTF8));
    // The cast checks nothing; addPictures has already brought the type into 0 to 20.
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::Type(picture.type));
    frame->setDescription(taglibText(picture.description));
    frame->setPicture(
        TagLib::ByteVector(picture.data.data(), static_cast<unsigned int>(picture.data.size())));
    return frame;
}

std::vector<unsigned char> renderTag(PreparedTag tag)
{
    // Nothing to carry means no tag, not a bare header with padding.
    if (tag.frames.empty() && tag.pictures.empty())
        return {};
    TagLib::ID3v2::Tag id3;
    for (const Id3Frame& frame : tag.frames)
        id3.addFrame(taglibFrame(frame).release());
    // A cover may take megabytes: each copy goes once TagLib has its own.
    for (Id3Picture& picture : tag.pictures) {
        id3.addFrame(taglibPicture(picture).release());
        // Swapping with an empty string gives the memory back, where clear() may keep it. The tag
        // was passed by value, so it is free to be emptied here.
        std::string().swap(picture.data);
    }
    const TagLib::ByteVector bytes = id3.render(TagLib::ID3v2::v3);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace gogo
