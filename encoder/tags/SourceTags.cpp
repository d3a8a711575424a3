/*
 * Reads the tags of an open sound file through TagLib and gathers them in one SourceTags.
 * PreadStream hands TagLib the bytes and changes what checkChapters objects to in an ID3v2 body
 * before TagLib sees it. readSourceTags picks the TagLib reader by format, and the add functions
 * copy what it found into a shared Fields, which keeps each name once. The order in which they run
 * decides which source wins. addSndfileStrings then fills names still without a value in a
 * SourceTags already read.
 */
#include "SourceTags.h"

#include "ChapterGuard.h"
#include "Utf8.h"

#include <aifffile.h>
#include <algorithm>
#include <attachedpictureframe.h>
#include <cctype>
#include <cerrno>
#include <flacfile.h>
#include <id3v1tag.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <map>
#include <memory>
#include <mpegfile.h>
#include <opusfile.h>
#include <set>
#include <sndfile.h>
#include <sys/stat.h>
#include <tiostream.h>
#include <tpropertymap.h>
#include <unistd.h>
#include <unordered_map>
#include <unsynchronizedlyricsframe.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

namespace gogo {

namespace {

// TagLib reads the caller's descriptor through this, at offsets of its own. Each ID3v2 tag is checked
// as TagLib reads its header, and what would take TagLib down is changed in the bytes it then reads.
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
        // The start is kept because position_ moves on before the steps below need it. A position
        // past the end gives an empty block: at 120 in a file of 100 bytes, available is 0 and not
        // -20, which would be huge as an unsigned length.
        const long at = position_;
        const long available = std::max(0L, length_ - position_);
        TagLib::ByteVector block(static_cast<unsigned int>(std::min<unsigned long>(length, available)), 0);
        block.resize(static_cast<unsigned int>(readAt(at, block.data(), block.size())));
        position_ += long(block.size());
        // A read of exactly ten bytes that begins with ID3 is taken for a tag header. The check
        // has to happen now, before TagLib asks for the body, because recorded changes reach only
        // this read and later ones.
        if (block.size() == 10 && block.startsWith("ID3"))
            checkTag(at, reinterpret_cast<const unsigned char*>(block.data()));
        applyChanges(at, block);
        return block;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return length_ >= 0; }
    void seek(long offset, Position p) override
    {
        // An offset from the end is negative: -128 in a file of 1000 bytes gives 872. The result
        // is never below zero but may lie past the end.
        const long from = p == Beginning ? 0 : p == Current ? position_ : length_;
        position_ = std::max(0L, from + offset);
    }
    long tell() const override { return position_; }
    long length() override { return length_; }
    void truncate(long) override {}

    size_t chaptersLeftOut() const { return chaptersLeftOut_; }
    size_t tagsDropped() const { return tagsDropped_; }

private:
    size_t readAt(long offset, char* data, size_t size) const
    {
        // pread may give less than asked, so it is called until the buffer is full. A call broken
        // off by a signal is repeated; the end of the file or an error ends the loop, and the
        // caller shrinks its buffer to the count returned.
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pread(fd_, data + done, size - done, offset + long(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        return done;
    }

    // An ID3v2 header at `at`: its body checked before TagLib reads it.
    void checkTag(long at, const unsigned char* header)
    {
        if ((header[6] | header[7] | header[8] | header[9]) & 0x80)
            return; // TagLib reads no body behind an invalid size
        // A header read a second time is not checked again, or its chapters would be counted twice
        // in the warning.
        if (!checked_.insert(at).second)
            return;
        // Each size byte carries seven bits: 0, 0, 2, 1 give 2 * 128 + 1 = 257. The header's own
        // ten bytes are not counted in it.
        const size_t size =
            size_t(header[6]) << 21 | size_t(header[7]) << 14 | size_t(header[8]) << 7 | header[9];
        // The size is only the file's claim, so the buffer is limited to what the file has after
        // the header, then cut to what was really read.
        std::string body(std::min<size_t>(size, size_t(std::max(0L, length_ - at - 10))), '\0');
        body.resize(readAt(at + 10, body.data(), body.size()));
        const ChapterCheck check = checkChapters(reinterpret_cast<const unsigned char*>(body.data()),
                                                 body.size(), header[3], header[5]);
        chaptersLeftOut_ += check.leftOut;
        tagsDropped_ += check.dropTag ? 1 : 0;
        for (const ByteChange& change : check.changes)
            changes_.emplace(at + 10 + long(change.offset), change.bytes);
    }

    void applyChanges(long at, TagLib::ByteVector& block) const
    {
        if (changes_.empty() || block.isEmpty())
            return;
        const long end = at + long(block.size());
        // A change that starts before the block may still reach into it, so the search steps back
        // by one; one is enough because changes do not overlap. With a change of 4 bytes at 100
        // and a block of 10 at 102, from is 102 and to is 104, so the change's last two bytes go
        // to the block's first two. A change that ends before the block gives an empty range.
        auto it = changes_.upper_bound(at);
        if (it != changes_.begin())
            --it;
        for (; it != changes_.end() && it->first < end; ++it) {
            const long from = std::max(at, it->first);
            const long to = std::min(end, it->first + long(it->second.size()));
            for (long i = from; i < to; ++i)
                block[static_cast<unsigned int>(i - at)] = it->second[size_t(i - it->first)];
        }
    }

    int fd_;
    long length_ = -1;
    long position_ = 0;
    std::map<long, std::string> changes_; // by offset in the file, not overlapping
    std::set<long> checked_;
    size_t chaptersLeftOut_ = 0;
    size_t tagsDropped_ = 0;
};

std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

size_t validUtf8(const std::string& bytes, std::string& out)
{
    return utf8::keepValid(bytes, out);
}

bool isUtf8(const std::string& bytes)
{
    return utf8::isValid(bytes);
}

// A field as warnings name it.
std::string spoken(std::string name)
{
    if (name == "TRACKNUMBER")
        return "track number";
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
    return name;
}

// Latin-1 bytes are the first 256 code points, so those from 0x80 on become two bytes: 0xE9 turns
// into 0xC3 0xA9.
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
        // The text ends at its first zero byte; the rest of the chunk would otherwise become part
        // of the value.
        bytes.erase(std::find(bytes.begin(), bytes.end(), '\0'), bytes.end());
        return TagLib::String(isUtf8(bytes) ? bytes : latin1ToUtf8(bytes), TagLib::String::UTF8);
    }
    TagLib::ByteVector render(const TagLib::String& text) const override
    {
        return text.data(TagLib::String::UTF8);
    }
};
#pragma GCC diagnostic pop

// The fields as they are read, each name found again in constant time: a file may hold a hundred
// thousand of them.
class Fields {
public:
    // Names already in tags are indexed first, so that addSndfileStrings sees what TagLib has
    // given.
    explicit Fields(SourceTags& tags) : tags_(tags)
    {
        for (size_t i = 0; i < tags.fields.size(); ++i)
            at_.emplace(tags.fields[i].first, i);
    }

    SourceTags& tags() { return tags_; }
    bool has(const std::string& name) const { return at_.contains(name); }

    void add(const std::string& name, std::string value)
    {
        // Empty values are not kept, so a source that has only an empty value for a name leaves it
        // open for the next source.
        if (value.empty())
            return;
        // The index offered is the place a new field will take, so it is worked out before the
        // field is added. For a known name emplace changes nothing and gives the old place.
        // Indexes are kept, not pointers, since the vector moves its elements as it grows.
        const auto [it, added] = at_.emplace(name, tags_.fields.size());
        if (added)
            tags_.fields.emplace_back(name, std::vector<std::string>{std::move(value)});
        else
            tags_.fields[it->second].second.push_back(std::move(value));
    }

private:
    // Held by reference: tags must outlive this object, and its fields must not be changed by
    // other means meanwhile, or the indexes in at_ no longer fit.
    SourceTags& tags_;
    std::unordered_map<std::string, size_t> at_;
};

void addProperties(Fields& fields, const TagLib::PropertyMap& properties)
{
    for (const auto& [key, values] : properties) {
        const std::string name = utf8(key.upper());
        for (const TagLib::String& value : values)
            fields.add(name, utf8(value));
    }
}

// A FLAC picture block, in the file's metadata or in its Vorbis comments.
void addPicture(SourceTags& tags, const TagLib::FLAC::Picture& picture)
{
    tags.pictures.push_back({int(picture.type()), utf8(picture.mimeType()), utf8(picture.description()),
                             std::string(picture.data().data(), picture.data().size())});
}

void addXiph(Fields& fields, TagLib::Ogg::XiphComment* comment)
{
    if (!comment)
        return;
    for (const auto& [key, values] : comment->fieldListMap()) {
        const std::string name = utf8(key.upper());
        for (const TagLib::String& value : values)
            fields.add(name, utf8(value));
    }
    for (const TagLib::FLAC::Picture* picture : comment->pictureList())
        addPicture(fields.tags(), *picture);
}

// Text comes from TagLib's property map, which gives frames the names Vorbis comments use (TIT2
// becomes TITLE). The lyrics language and the pictures are taken from the frames themselves; a
// frame held as another class fails the cast and is passed over.
void addId3v2(Fields& fields, TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return;
    SourceTags& tags = fields.tags();
    addProperties(fields, tag->properties());
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("USLT")) {
        const auto* lyrics = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame);
        if (lyrics && tags.lyricsLanguage.empty())
            tags.lyricsLanguage = std::string(lyrics->language().data(), lyrics->language().size());
    }
    for (const TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture)
            tags.pictures.push_back({int(picture->type()), utf8(picture->mimeType()),
                                     utf8(picture->description()),
                                     std::string(picture->picture().data(), picture->picture().size())});
    }
}

// The INFO chunk's fields TagLib knows by the chunk's own names.
void addInfo(Fields& fields, TagLib::RIFF::Info::Tag* info)
{
    if (!info)
        return;
    static const std::pair<const char*, const char*> names[] = {
        {"INAM", "TITLE"},       {"IART", "ARTIST"},      {"IPRD", "ALBUM"},
        {"ICMT", "COMMENT"},     {"IGNR", "GENRE"},       {"ICRD", "DATE"},
        {"IPRT", "TRACKNUMBER"}, {"ITRK", "TRACKNUMBER"}, {"IMUS", "COMPOSER"},
    };
    // A name that already has a value is passed over, so the order of the table matters: with IPRT
    // "3" and ITRK "4" the track number is 3, and ITRK counts only when IPRT is absent or empty.
    const TagLib::RIFF::Info::FieldListMap chunks = info->fieldListMap();
    for (const auto& [chunk, name] : names) {
        const auto it = chunks.find(chunk);
        if (it != chunks.end() && !fields.has(name))
            fields.add(name, utf8(it->second));
    }
}

} // namespace

// The pointer goes into tags and holds only until its fields change.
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
    // TagLib keeps the pointer for the whole process, so the handler must outlive this call. It is
    // set before any file is opened because TagLib parses INFO text while opening a WAV file.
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
    Fields fields(tags);
    if (type == SF_FORMAT_FLAC) {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        valid = file.isValid();
        if (valid) {
            addXiph(fields, file.xiphComment());
            for (const TagLib::FLAC::Picture* picture : file.pictureList())
                addPicture(tags, *picture);
            // The ID3v2 tag is used only when the Vorbis comments gave no field; add() appends, so
            // reading both would double the values. Pictures do not count in this test.
            if (file.hasID3v2Tag() && tags.fields.empty())
                addId3v2(fields, file.ID3v2Tag());
        }
    } else if (type == SF_FORMAT_OGG && subtype == SF_FORMAT_OPUS) {
        TagLib::Ogg::Opus::File file(&stream, false);
        valid = file.isValid();
        if (valid)
            addXiph(fields, file.tag());
    } else if (type == SF_FORMAT_OGG && subtype == SF_FORMAT_VORBIS) {
        TagLib::Ogg::Vorbis::File file(&stream, false);
        valid = file.isValid();
        if (valid)
            addXiph(fields, file.tag());
    } else if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) {
        TagLib::RIFF::WAV::File file(&stream, false);
        valid = file.isValid();
        if (valid) {
            // The ID3v2 tag has to come first: read after INFO, its values would be appended to
            // INFO's instead of taking precedence.
            if (file.hasID3v2Tag())
                addId3v2(fields, file.ID3v2Tag());
            if (file.hasInfoTag())
                addInfo(fields, file.InfoTag());
        }
    } else if (type == SF_FORMAT_MPEG) {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        valid = file.isValid();
        if (valid && file.hasID3v2Tag())
            addId3v2(fields, file.ID3v2Tag());
        // ID3v1 cuts titles and names at 30 characters, so it serves only when ID3v2 gave no
        // field.
        if (valid && file.hasID3v1Tag() && tags.fields.empty())
            addProperties(fields, file.ID3v1Tag()->properties());
    } else if (type == SF_FORMAT_AIFF) {
        TagLib::RIFF::AIFF::File file(&stream, false);
        valid = file.isValid();
        if (valid && file.hasID3v2Tag())
            addId3v2(fields, file.tag());
    }
    // Whatever was gathered from an invalid file is thrown away. This replaces the contents that
    // fields has indexed, so fields must not be used from here on.
    if (!valid)
        tags = SourceTags{
            .fields = {}, .pictures = {}, .lyricsLanguage = {}, .unreadable = true, .warnings = {}};
    // The stream's warnings are added after the reset above, which would erase them, so they are
    // given for an unreadable file too.
    if (stream.tagsDropped() > 0)
        tags.warnings.push_back("its ID3v2 tag is left out: it holds chapters that cannot be read safely");
    if (const size_t n = stream.chaptersLeftOut(); n > 0)
        tags.warnings.push_back(std::to_string(n) + (n == 1 ? " chapter" : " chapters") +
                                " inside other chapters left out: a chapter holds only text and pictures");
    return tags;
}

void addSndfileStrings(SourceTags& tags, const std::vector<std::pair<std::string, std::string>>& strings,
                       bool utf8Format)
{
    Fields fields(tags);
    for (const auto& [name, bytes] : strings) {
        if (fields.has(name))
            continue;
        std::string text;
        // text now holds only the valid bytes, so Latin-1 is converted from the full input again:
        // "Caf" and 0xE9 lose one byte here, but become a whole "Café" below.
        const size_t dropped = validUtf8(bytes, text);
        if (dropped > 0 && !utf8Format) {
            text = latin1ToUtf8(bytes);
        } else if (dropped > 0) {
            tags.warnings.push_back(spoken(name) + ": " + std::to_string(dropped) +
                                    (dropped == 1 ? " byte that is" : " bytes that are") +
                                    " not UTF-8 left out");
        }
        // When no valid byte was left, add() ignores the empty text and only the warning remains.
        fields.add(name, std::move(text));
    }
}

} // namespace gogo
