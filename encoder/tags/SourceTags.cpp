#include "SourceTags.h"

#include <aifffile.h>
#include <algorithm>
#include <attachedpictureframe.h>
#include <cctype>
#include <cerrno>
#include <flacfile.h>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <memory>
#include <mpegfile.h>
#include <opusfile.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <tiostream.h>
#include <tpropertymap.h>
#include <unistd.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

namespace gogo {

namespace {

// TagLib reads the caller's descriptor through this, at offsets of its own.
class PreadStream : public TagLib::IOStream {
public:
    explicit PreadStream(int fd) : fd_(fd)
    {
        struct stat st {};
        if (fstat(fd, &st) == 0)
            length_ = st.st_size;
    }

    TagLib::FileName name() const override { return "input"; }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        const long available = std::max(0L, length_ - position_);
        TagLib::ByteVector block(static_cast<unsigned int>(std::min<unsigned long>(length, available)), 0);
        size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = pread(fd_, block.data() + done, block.size() - done, position_ + long(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        block.resize(static_cast<unsigned int>(done));
        position_ += long(done);
        return block;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return length_ >= 0; }
    void seek(long offset, Position p) override
    {
        const long from = p == Beginning ? 0 : p == Current ? position_ : length_;
        position_ = std::max(0L, from + offset);
    }
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long) override {}

private:
    int fd_;
    long length_ = -1;
    long position_ = 0;
};

std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. Returns the bytes left out.
size_t validUtf8(const std::string& bytes, std::string& out)
{
    size_t dropped = 0;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const int length = c < 0x80             ? 1
                           : (c & 0xE0) == 0xC0 ? 2
                           : (c & 0xF0) == 0xE0 ? 3
                           : (c & 0xF8) == 0xF0 ? 4
                                                : 0;
        char32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        bool valid = length > 0 && i + size_t(length) <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + size_t(k)]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= smallest[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        if (valid) {
            out.append(bytes, i, size_t(length));
            i += size_t(length);
        } else {
            ++dropped;
            ++i;
        }
    }
    return dropped;
}

bool isUtf8(const std::string& bytes)
{
    std::string ignored;
    return validUtf8(bytes, ignored) == 0;
}

// A field as warnings name it.
std::string spoken(std::string name)
{
    if (name == "TRACKNUMBER")
        return "track number";
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
    return name;
}

std::string latin1ToUtf8(const std::string& bytes)
{
    std::string out;
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// RIFF INFO text has no defined encoding: what is not UTF-8 is Latin-1. (TagLib's base class has no
// virtual destructor; this one is never deleted through it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class InfoText : public TagLib::RIFF::Info::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        std::string bytes(data.data(), data.size());
        bytes.erase(std::find(bytes.begin(), bytes.end(), '\0'), bytes.end());
        return TagLib::String(isUtf8(bytes) ? bytes : latin1ToUtf8(bytes), TagLib::String::UTF8);
    }
    TagLib::ByteVector render(const TagLib::String& text) const override
    {
        return text.data(TagLib::String::UTF8);
    }
};
#pragma GCC diagnostic pop

void addValue(SourceTags& tags, const std::string& name, std::string value)
{
    if (value.empty())
        return;
    for (auto& [field, values] : tags.fields) {
        if (field == name) {
            values.push_back(std::move(value));
            return;
        }
    }
    tags.fields.emplace_back(name, std::vector<std::string>{std::move(value)});
}

void addProperties(SourceTags& tags, const TagLib::PropertyMap& properties)
{
    for (const auto& [key, values] : properties) {
        for (const TagLib::String& value : values)
            addValue(tags, utf8(key.upper()), utf8(value));
    }
}

// A FLAC picture block, in the file's metadata or in its Vorbis comments.
void addPicture(SourceTags& tags, const TagLib::FLAC::Picture& picture)
{
    tags.pictures.push_back({int(picture.type()), utf8(picture.mimeType()), utf8(picture.description()),
                             std::string(picture.data().data(), picture.data().size())});
}

void addXiph(SourceTags& tags, TagLib::Ogg::XiphComment* comment)
{
    if (!comment)
        return;
    for (const auto& [key, values] : comment->fieldListMap()) {
        for (const TagLib::String& value : values)
            addValue(tags, utf8(key.upper()), utf8(value));
    }
    for (const TagLib::FLAC::Picture* picture : comment->pictureList())
        addPicture(tags, *picture);
}

void addId3v2(SourceTags& tags, TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return;
    addProperties(tags, tag->properties());
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture)
            tags.pictures.push_back({int(picture->type()), utf8(picture->mimeType()),
                                     utf8(picture->description()),
                                     std::string(picture->picture().data(), picture->picture().size())});
    }
}

// The INFO chunk's fields TagLib knows by the chunk's own names.
void addInfo(SourceTags& tags, TagLib::RIFF::Info::Tag* info)
{
    if (!info)
        return;
    static const std::pair<const char*, const char*> names[] = {
        {"INAM", "TITLE"},       {"IART", "ARTIST"},      {"IPRD", "ALBUM"},
        {"ICMT", "COMMENT"},     {"IGNR", "GENRE"},       {"ICRD", "DATE"},
        {"IPRT", "TRACKNUMBER"}, {"ITRK", "TRACKNUMBER"}, {"IMUS", "COMPOSER"},
    };
    const TagLib::RIFF::Info::FieldListMap fields = info->fieldListMap();
    for (const auto& [chunk, name] : names) {
        const auto it = fields.find(chunk);
        if (it != fields.end() && !valuesOf(tags, name))
            addValue(tags, name, utf8(it->second));
    }
}

} // namespace

const std::vector<std::string>* valuesOf(const SourceTags& tags, const std::string& name)
{
    for (const auto& [field, values] : tags.fields) {
        if (field == name)
            return &values;
    }
    return nullptr;
}

SourceTags readSourceTags(int fd, int sndfileFormat)
{
    static const InfoText infoText;
    TagLib::RIFF::Info::Tag::setStringHandler(&infoText);

    SourceTags tags;
    PreadStream stream(fd);
    if (!stream.isOpen()) {
        tags.unreadable = true;
        return tags;
    }
    const int type = sndfileFormat & SF_FORMAT_TYPEMASK;
    const int subtype = sndfileFormat & SF_FORMAT_SUBMASK;
    bool valid = true;
    if (type == SF_FORMAT_FLAC) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        valid = file.isValid();
        if (valid) {
            addXiph(tags, file.xiphComment());
            for (const TagLib::FLAC::Picture* picture : file.pictureList())
                addPicture(tags, *picture);
            if (file.hasID3v2Tag() && tags.fields.empty())
                addId3v2(tags, file.ID3v2Tag());
        }
    } else if (type == SF_FORMAT_OGG && subtype == SF_FORMAT_OPUS) {
        TagLib::Ogg::Opus::File file(&stream, false);
        valid = file.isValid();
        if (valid)
            addXiph(tags, file.tag());
    } else if (type == SF_FORMAT_OGG && subtype == SF_FORMAT_VORBIS) {
        TagLib::Ogg::Vorbis::File file(&stream, false);
        valid = file.isValid();
        if (valid)
            addXiph(tags, file.tag());
    } else if (type == SF_FORMAT_WAV) {
        TagLib::RIFF::WAV::File file(&stream, false);
        valid = file.isValid();
        if (valid) {
            if (file.hasID3v2Tag())
                addId3v2(tags, file.ID3v2Tag());
            if (file.hasInfoTag())
                addInfo(tags, file.InfoTag());
        }
    } else if (type == SF_FORMAT_MPEG) {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        valid = file.isValid();
        if (valid && file.hasID3v2Tag())
            addId3v2(tags, file.ID3v2Tag());
        if (valid && file.hasID3v1Tag() && tags.fields.empty())
            addProperties(tags, file.ID3v1Tag()->properties());
    } else if (type == SF_FORMAT_AIFF) {
        TagLib::RIFF::AIFF::File file(&stream, false);
        valid = file.isValid();
        if (valid && file.hasID3v2Tag())
            addId3v2(tags, file.tag());
    }
    if (!valid)
        tags = SourceTags{.fields = {}, .pictures = {}, .unreadable = true, .warnings = {}};
    return tags;
}

void addSndfileStrings(SourceTags& tags, const std::vector<std::pair<std::string, std::string>>& strings,
                       bool utf8Format)
{
    for (const auto& [name, bytes] : strings) {
        if (valuesOf(tags, name))
            continue;
        std::string text;
        const size_t dropped = validUtf8(bytes, text);
        if (dropped > 0 && !utf8Format) {
            text = latin1ToUtf8(bytes);
        } else if (dropped > 0) {
            tags.warnings.push_back(spoken(name) + ": " + std::to_string(dropped) +
                                    (dropped == 1 ? " byte that is" : " bytes that are") +
                                    " not UTF-8 left out");
        }
        addValue(tags, name, std::move(text));
    }
}

} // namespace gogo
