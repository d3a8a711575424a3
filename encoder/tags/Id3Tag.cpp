#include "Id3Tag.h"

#include <algorithm>
#include <array>
#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <id3v1genres.h>
#include <id3v2tag.h>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sndfile.h>
#include <textidentificationframe.h>
#include <uniquefileidentifierframe.h>
#include <unordered_map>
#include <unordered_set>
#include <unsynchronizedlyricsframe.h>
#include <urllinkframe.h>

namespace gogo {

namespace {

// Text that is valid UTF-8 (TagLib's, or checked when read) as code points.
std::u32string decode(const std::string& bytes)
{
    std::u32string out;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        char32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < length && i + size_t(k) < bytes.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(bytes[i + size_t(k)]) & 0x3F);
        out.push_back(point);
        i += size_t(length);
    }
    return out;
}

std::string toUtf8(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TagLib::String taglibText(const std::u32string& text)
{
    return TagLib::String(toUtf8(text), TagLib::String::UTF8);
}

std::u32string trimmed(const std::u32string& text)
{
    const auto isSpace = [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), std::u32string::const_reverse_iterator(begin), isSpace).base();
    return std::u32string(begin, end);
}

bool isDigits(const std::u32string& text, size_t from, size_t count)
{
    if (from + count > text.size())
        return false;
    return std::all_of(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(from + count),
                       [](char32_t c) { return c >= '0' && c <= '9'; });
}

bool isNumber(const std::u32string& text)
{
    return !text.empty() && isDigits(text, 0, text.size());
}

// What a warning quotes of a field: the start of it, readable.
std::string quoted(const std::u32string& text)
{
    constexpr size_t shown = 40;
    std::u32string start = text.substr(0, shown);
    for (char32_t& c : start) {
        if (c < 0x20)
            c = ' ';
    }
    return "'" + toUtf8(start) + (text.size() > shown ? "...'" : "'");
}

// "N" or "N/M", digits only.
bool isPosition(const std::u32string& text)
{
    const size_t slash = text.find(U'/');
    if (slash == std::u32string::npos)
        return isNumber(text);
    return isNumber(text.substr(0, slash)) && isNumber(text.substr(slash + 1));
}

// A date as FLAC and RIFF files give it: "YYYY", "YYYY-MM", "YYYY-MM-DD", optionally "THH:MM[:SS]".
// ID3v2.3 keeps the year (TYER), the day and month (TDAT, "DDMM") and the time (TIME, "HHMM").
void addDate(const std::u32string& text, PreparedTag& tag)
{
    if (!isDigits(text, 0, 4)) {
        tag.warnings.push_back("date " + quoted(text) + " does not start with a year; left out");
        return;
    }
    tag.frames.push_back({"TYER", text.substr(0, 4)});
    size_t at = 4;
    if (at + 6 <= text.size() && text[at] == '-' && isDigits(text, at + 1, 2) && text[at + 3] == '-' &&
        isDigits(text, at + 4, 2)) {
        tag.frames.push_back({"TDAT", text.substr(at + 4, 2) + text.substr(at + 1, 2)});
        at += 6;
        if (at + 6 <= text.size() && (text[at] == 'T' || text[at] == ' ') && isDigits(text, at + 1, 2) &&
            text[at + 3] == ':' && isDigits(text, at + 4, 2)) {
            tag.frames.push_back({"TIME", text.substr(at + 1, 2) + text.substr(at + 4, 2)});
            at += 6;
            if (at + 3 <= text.size() && text[at] == ':' && isDigits(text, at + 1, 2))
                at += 3; // seconds: ID3v2.3 has no place for them, and nobody misses them
        }
    } else if (at + 3 <= text.size() && text[at] == '-' && isDigits(text, at + 1, 2)) {
        at += 3; // a month without a day: TDAT needs both
    }
    if (at < text.size())
        tag.warnings.push_back("date " + quoted(text) + ": " + quoted(text.substr(at)) + " left out");
}

enum class Kind {
    Text,
    Position,
    Date,
    Year,
    Genre,
    Comment,
    Lyrics,
    Bpm,
    Compilation,
    UserText,
    UniqueId,
    Url
};

struct FieldRule {
    Kind kind;
    const char* frameId;
    const char* description; // TXXX's, or UFID's owner
    std::array<const char*, 3> names;
    const char* totalNames[2] = {nullptr, nullptr}; // of a Position's total
    const char* spoken = nullptr;                   // in warnings
};

// In the order the frames are written. The TXXX descriptions are those players and taggers read:
// ReplayGain's as foobar2000 writes them, MusicBrainz's as its tagger writes them.
const FieldRule rules[] = {
    {Kind::Text, "TIT2", nullptr, {"TITLE"}},
    {Kind::Text, "TPE1", nullptr, {"ARTIST"}},
    {Kind::Text, "TALB", nullptr, {"ALBUM"}},
    {Kind::Text, "TPE2", nullptr, {"ALBUMARTIST", "ALBUM ARTIST"}},
    {Kind::Position, "TRCK", nullptr, {"TRACKNUMBER"}, {"TRACKTOTAL", "TOTALTRACKS"}, "track number"},
    {Kind::Position, "TPOS", nullptr, {"DISCNUMBER"}, {"DISCTOTAL", "TOTALDISCS"}, "disc number"},
    {Kind::Date, "TYER", nullptr, {"DATE", "YEAR"}},
    {Kind::Genre, "TCON", nullptr, {"GENRE"}},
    {Kind::Text, "TCOM", nullptr, {"COMPOSER"}},
    {Kind::Comment, "COMM", nullptr, {"COMMENT", "DESCRIPTION"}},
    {Kind::Bpm, "TBPM", nullptr, {"BPM"}},
    {Kind::Compilation, "TCMP", nullptr, {"COMPILATION"}},
    {Kind::UserText, "TXXX", "replaygain_track_gain", {"REPLAYGAIN_TRACK_GAIN"}},
    {Kind::UserText, "TXXX", "replaygain_track_peak", {"REPLAYGAIN_TRACK_PEAK"}},
    {Kind::UserText, "TXXX", "replaygain_album_gain", {"REPLAYGAIN_ALBUM_GAIN"}},
    {Kind::UserText, "TXXX", "replaygain_album_peak", {"REPLAYGAIN_ALBUM_PEAK"}},
    {Kind::UserText, "TXXX", "replaygain_reference_loudness", {"REPLAYGAIN_REFERENCE_LOUDNESS"}},
    {Kind::UniqueId, "UFID", "http://musicbrainz.org", {"MUSICBRAINZ_TRACKID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Release Track Id", {"MUSICBRAINZ_RELEASETRACKID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Id", {"MUSICBRAINZ_ALBUMID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Artist Id", {"MUSICBRAINZ_ARTISTID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Artist Id", {"MUSICBRAINZ_ALBUMARTISTID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Release Group Id", {"MUSICBRAINZ_RELEASEGROUPID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Work Id", {"MUSICBRAINZ_WORKID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Disc Id", {"MUSICBRAINZ_DISCID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Type", {"RELEASETYPE", "MUSICBRAINZ_ALBUMTYPE"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Status", {"RELEASESTATUS", "MUSICBRAINZ_ALBUMSTATUS"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Release Country", {"RELEASECOUNTRY"}},
    {Kind::UserText, "TXXX", "Acoustid Id", {"ACOUSTID_ID"}},
    {Kind::UserText, "TXXX", "Acoustid Fingerprint", {"ACOUSTID_FINGERPRINT"}},
    {Kind::UserText, "TXXX", "MusicIP PUID", {"MUSICIP_PUID"}},
    {Kind::Text, "TIT1", nullptr, {"GROUPING", "WORK"}},
    {Kind::Text, "TIT3", nullptr, {"SUBTITLE"}},
    {Kind::Text, "TEXT", nullptr, {"LYRICIST"}},
    {Kind::Text, "TPE3", nullptr, {"CONDUCTOR"}},
    {Kind::Text, "TPE4", nullptr, {"REMIXER"}},
    {Kind::Text, "TPUB", nullptr, {"LABEL", "ORGANIZATION", "PUBLISHER"}},
    {Kind::Text, "TCOP", nullptr, {"COPYRIGHT"}},
    {Kind::Text, "TSRC", nullptr, {"ISRC"}},
    {Kind::Year, "TORY", nullptr, {"ORIGINALDATE", "ORIGINALYEAR"}, {}, "original date"},
    {Kind::Text, "TENC", nullptr, {"ENCODEDBY"}},
    {Kind::Text, "TMED", nullptr, {"MEDIA"}},
    {Kind::Text, "TLAN", nullptr, {"LANGUAGE"}},
    {Kind::Text, "TKEY", nullptr, {"INITIALKEY"}},
    {Kind::Text, "TOAL", nullptr, {"ORIGINALALBUM"}},
    {Kind::Text, "TOPE", nullptr, {"ORIGINALARTIST"}},
    {Kind::Text, "TOLY", nullptr, {"ORIGINALLYRICIST"}},
    {Kind::Text, "TOFN", nullptr, {"ORIGINALFILENAME"}},
    {Kind::Text, "TOWN", nullptr, {"OWNER"}},
    {Kind::Text, "TRSN", nullptr, {"RADIOSTATION"}},
    {Kind::Text, "TRSO", nullptr, {"RADIOSTATIONOWNER"}},
    {Kind::Lyrics, "USLT", nullptr, {"LYRICS", "UNSYNCEDLYRICS"}},
    {Kind::Url, "WCOP", nullptr, {"COPYRIGHTURL"}},
    {Kind::Url, "WOAF", nullptr, {"FILEWEBPAGE"}},
    {Kind::Url, "WOAR", nullptr, {"ARTISTWEBPAGE"}},
    {Kind::Url, "WOAS", nullptr, {"AUDIOSOURCEWEBPAGE"}},
    {Kind::Url, "WORS", nullptr, {"RADIOSTATIONWEBPAGE"}},
    {Kind::Url, "WPAY", nullptr, {"PAYMENTWEBPAGE"}},
    {Kind::Url, "WPUB", nullptr, {"PUBLISHERWEBPAGE"}},
};

// The people ID3v2.3 lists in IPLS, by role: TagLib's names for the roles of ID3v2.4's TIPL, and
// PERFORMER as Vorbis comments give it (TagLib gives ID3v2.4's musicians as "PERFORMER:INSTRUMENT").
const char* const peopleRoles[] = {"PERFORMER", "ARRANGER", "ENGINEER", "PRODUCER", "MIXER", "DJMIXER"};

// What the source says of itself, which the MP3 says anew: not missed.
const char* const replacedFields[] = {"ENCODING", "ENCODER", "LENGTH", "FILETYPE"};

const std::vector<std::string>* findValues(const SourceTags& tags, const std::array<const char*, 3>& names)
{
    for (const char* name : names) {
        if (const auto* values = name ? valuesOf(tags, name) : nullptr)
            return values;
    }
    return nullptr;
}

std::u32string joined(const std::vector<std::u32string>& values, const std::u32string& separator)
{
    std::u32string text;
    for (const std::u32string& value : values) {
        if (value.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += value;
    }
    return text;
}

std::string spokenName(const FieldRule& rule)
{
    if (rule.spoken)
        return rule.spoken;
    std::string name = rule.names[0];
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
    return name;
}

// A field that holds one value by nature (a number, a date): the first of several, with a warning.
std::u32string firstOf(const FieldRule& rule, const std::vector<std::u32string>& values, PreparedTag& tag)
{
    if (values.size() > 1)
        tag.warnings.push_back(spokenName(rule) + ": " + std::to_string(values.size()) +
                               " values; only the first, " + quoted(values[0]) + ", kept");
    return trimmed(values[0]);
}

void addField(const FieldRule& rule, const SourceTags& tags, PreparedTag& tag)
{
    const std::vector<std::string>* raw = findValues(tags, rule.names);
    if (!raw || raw->empty())
        return;
    std::vector<std::u32string> values;
    for (const std::string& value : *raw)
        values.push_back(decode(value));
    const std::u32string slash = U"/";
    switch (rule.kind) {
    case Kind::Text:
        tag.frames.push_back({rule.frameId, joined(values, slash)});
        break;
    case Kind::Comment:
        tag.frames.push_back({rule.frameId, joined(values, U"\n"), U"", "XXX"});
        break;
    case Kind::Lyrics:
        tag.frames.push_back({rule.frameId, joined(values, U"\n"), U"",
                              tags.lyricsLanguage.size() == 3 ? tags.lyricsLanguage : "XXX"});
        break;
    case Kind::Url:
        tag.frames.push_back({rule.frameId, firstOf(rule, values, tag)});
        break;
    case Kind::Year: {
        const std::u32string date = firstOf(rule, values, tag);
        if (isDigits(date, 0, 4))
            tag.frames.push_back({rule.frameId, date.substr(0, 4)});
        else
            tag.warnings.push_back(spokenName(rule) + " " + quoted(date) +
                                   " does not start with a year; left out");
        break;
    }
    case Kind::UserText:
        tag.frames.push_back({rule.frameId, joined(values, slash), decode(rule.description)});
        break;
    case Kind::UniqueId:
        tag.frames.push_back({rule.frameId, firstOf(rule, values, tag), decode(rule.description)});
        break;
    case Kind::Position: {
        std::u32string number = firstOf(rule, values, tag);
        if (!isPosition(number)) {
            tag.warnings.push_back(spokenName(rule) + " " + quoted(number) + " is not a number; left out");
            break;
        }
        if (number.find(U'/') == std::u32string::npos) {
            if (const auto* totals = findValues(tags, {rule.totalNames[0], rule.totalNames[1], nullptr})) {
                const std::u32string total = trimmed(decode(totals->front()));
                if (isNumber(total))
                    number += U"/" + total;
                else
                    tag.warnings.push_back(spokenName(rule) + " total " + quoted(total) +
                                           " is not a number; left out");
            }
        }
        tag.frames.push_back({rule.frameId, number});
        break;
    }
    case Kind::Date:
        addDate(firstOf(rule, values, tag), tag);
        break;
    case Kind::Genre: {
        std::vector<std::u32string> genres;
        for (const std::u32string& value : values) {
            const std::u32string genre = trimmed(value);
            if (!isNumber(genre)) {
                genres.push_back(genre);
                continue;
            }
            // An ID3v1 genre number, as some taggers write it.
            const TagLib::String name =
                genre.size() <= 3 ? TagLib::ID3v1::genre(std::stoi(toUtf8(genre))) : TagLib::String();
            if (name.isEmpty())
                tag.warnings.push_back("genre " + quoted(genre) + " is no genre ID3 knows; left out");
            else
                genres.push_back(decode(name.to8Bit(true)));
        }
        if (const std::u32string text = joined(genres, slash); !text.empty())
            tag.frames.push_back({rule.frameId, text});
        break;
    }
    case Kind::Bpm: {
        // ID3v2.3 wants a whole number; players show nothing else.
        const std::u32string bpm = firstOf(rule, values, tag);
        const size_t point = bpm.find_first_of(U".,");
        const std::u32string whole = bpm.substr(0, point);
        const bool valid = isNumber(whole) && (point == std::u32string::npos ||
                                               isNumber(bpm.substr(point + 1)) || point + 1 == bpm.size());
        if (!valid) {
            tag.warnings.push_back("BPM " + quoted(bpm) + " is not a number; left out");
            break;
        }
        unsigned long value = std::stoul(toUtf8(whole.substr(0, 9)));
        if (point != std::u32string::npos && point + 1 < bpm.size() && bpm[point + 1] >= '5')
            ++value;
        tag.frames.push_back({rule.frameId, decode(std::to_string(value))});
        break;
    }
    case Kind::Compilation: {
        std::u32string value = firstOf(rule, values, tag);
        std::transform(value.begin(), value.end(), value.begin(),
                       [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        const bool yes = value == U"true" || value == U"yes" ||
                         (isNumber(value) && value.find_first_not_of(U'0') != std::u32string::npos);
        if (yes)
            tag.frames.push_back({rule.frameId, U"1"});
        break;
    }
    }
}

// The field a frame carries, as warnings name it.
std::string spokenName(const Id3Frame& frame)
{
    for (const FieldRule& rule : rules) {
        if (frame.id == rule.frameId && (!rule.description || frame.description == decode(rule.description)))
            return spokenName(rule);
    }
    return frame.id == "TDAT" || frame.id == "TIME" ? "date" : frame.id == "IPLS" ? "people" : frame.id;
}

std::unique_ptr<TagLib::ID3v2::Frame> taglibFrame(const Id3Frame& frame)
{
    std::unique_ptr<TagLib::ID3v2::Frame> out;
    if (frame.id == "COMM") {
        auto comment = std::make_unique<TagLib::ID3v2::CommentsFrame>(TagLib::String::Latin1);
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
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::Type(picture.type));
    frame->setDescription(taglibText(picture.description));
    frame->setPicture(
        TagLib::ByteVector(picture.data.data(), static_cast<unsigned int>(picture.data.size())));
    return frame;
}

// TagLib leaves room after the frames, so that a tagger can change the tag without moving the music.
constexpr size_t taglibPadding = 1024;

// The bytes a frame takes in the tag, header included, as TagLib renders it in ID3v2.3.
size_t frameSize(const Id3Frame& frame)
{
    TagLib::ID3v2::Tag alone;
    alone.addFrame(taglibFrame(frame).release());
    return alone.render(TagLib::ID3v2::v3).size() - 10 - taglibPadding;
}

// A picture's frame: its header, encoding, MIME type, type and description, and the data.
size_t pictureSize(const Id3Picture& picture)
{
    return 10 + 1 + picture.mimeType.size() + 1 + 1 + 2 * (picture.description.size() + 2) +
           picture.data.size();
}

std::string sizeText(size_t bytes)
{
    if (bytes < 10 << 10)
        return std::to_string(bytes) + " bytes";
    if (bytes < 1 << 20)
        return std::to_string(bytes >> 10) + " kB";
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
        Id3Picture picture{it->type < 0 || it->type > 20 ? 0 : it->type, it->mimeType,
                           decode(it->description), std::move(it->data)};
        if (picture.data.empty())
            continue;
        if (picture.mimeType.empty())
            picture.mimeType = picture.data.starts_with("\x89PNG")    ? "image/png"
                               : picture.data.starts_with("\xff\xd8") ? "image/jpeg"
                                                                      : "image/";
        if (it != front) {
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

// Leaves out the largest pictures and then cuts the longest texts until the whole tag fits.
void fitInto(size_t limit, PreparedTag& tag)
{
    size_t total = 10 + taglibPadding;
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
        if (frame.text.empty())
            break;
        // A character takes one byte in Latin-1, two or four in UTF-16.
        const size_t over = total - limit;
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
    std::erase_if(tag.frames, [](const Id3Frame& frame) { return frame.text.empty(); });
    if (total > limit)
        tag.frames.clear();
}

} // namespace

// IPLS: each role and its person, the role in lower case as taggers write it.
void addPeople(const SourceTags& tags, PreparedTag& tag)
{
    std::u32string people;
    for (const auto& [name, values] : tags.fields) {
        std::string role;
        if (name.starts_with("PERFORMER:"))
            role = name.substr(10);
        else if (std::find_if(std::begin(peopleRoles), std::end(peopleRoles),
                              [&](const char* known) { return name == known; }) != std::end(peopleRoles))
            role = name;
        if (role.empty())
            continue;
        std::transform(role.begin(), role.end(), role.begin(), [](char c) { return char(std::tolower(c)); });
        for (const std::string& value : values)
            people += decode(role) + U'\0' + decode(value) + U'\0';
    }
    if (!people.empty())
        tag.frames.push_back({"IPLS", people});
}

// One line for the fields no frame of ID3v2.3 carries, naming the first few.
void warnOfFieldsLeftOut(const SourceTags& tags, PreparedTag& tag)
{
    std::unordered_set<std::string> carried(std::begin(replacedFields), std::end(replacedFields));
    for (const FieldRule& rule : rules) {
        for (const char* name : rule.names)
            if (name)
                carried.insert(name);
        for (const char* name : rule.totalNames)
            if (name)
                carried.insert(name);
    }
    carried.insert(std::begin(peopleRoles), std::end(peopleRoles));
    constexpr size_t named = 5;
    std::string names;
    size_t count = 0;
    for (const auto& [name, values] : tags.fields) {
        if (carried.contains(name) || name.starts_with("PERFORMER:"))
            continue;
        if (++count <= named)
            names += (names.empty() ? "" : ", ") + name;
    }
    if (count == 0)
        return;
    if (count > named)
        names += ", and " + std::to_string(count - named) + " more";
    tag.warnings.push_back(std::to_string(count) + (count == 1 ? " field" : " fields") +
                           " that ID3v2.3 has no frame for left out: " + names);
}

// A field beyond fieldCharactersLimit is cut to it: one line for all.
void cutLongFields(PreparedTag& tag)
{
    std::string cut;
    size_t count = 0;
    for (Id3Frame& frame : tag.frames) {
        if (frame.text.size() <= fieldCharactersLimit)
            continue;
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

PreparedTag prepareTag(SourceTags tags, size_t limit)
{
    PreparedTag tag;
    if (tags.unreadable) {
        tag.warnings.push_back("its metadata cannot be read; the MP3 has no tag from it");
        return tag;
    }
    tag.warnings = tags.warnings;
    for (const FieldRule& rule : rules)
        addField(rule, tags, tag);
    addPeople(tags, tag);
    warnOfFieldsLeftOut(tags, tag);
    std::erase_if(tag.frames, [](const Id3Frame& frame) { return frame.text.empty(); });
    cutLongFields(tag);
    addPictures(tags, tag);
    fitInto(limit, tag);
    return tag;
}

std::vector<unsigned char> renderTag(PreparedTag tag)
{
    if (tag.frames.empty() && tag.pictures.empty())
        return {};
    TagLib::ID3v2::Tag id3;
    for (const Id3Frame& frame : tag.frames)
        id3.addFrame(taglibFrame(frame).release());
    // A cover may take megabytes: each copy goes once TagLib has its own.
    for (Id3Picture& picture : tag.pictures) {
        id3.addFrame(taglibPicture(picture).release());
        std::string().swap(picture.data);
    }
    const TagLib::ByteVector bytes = id3.render(TagLib::ID3v2::v3);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

TagResult makeId3v2Tag(const TagRequest& request)
{
    TagResult result;
    SourceTags tags = readSourceTags(request.fd, request.format);
    if (!tags.unreadable) {
        const int type = request.format & SF_FORMAT_TYPEMASK;
        addSndfileStrings(tags, request.sndfileStrings, type == SF_FORMAT_FLAC || type == SF_FORMAT_OGG);
    }
    // Room for the two frames of LAME's below.
    PreparedTag tag = prepareTag(std::move(tags), id3v2Limit - 512);
    if (!tag.frames.empty() || !tag.pictures.empty()) {
        // What LAME writes of its own into a tag: the encoder and the length in milliseconds.
        tag.frames.push_back({"TSSE", decode(request.encoder)});
        if (request.lengthMs >= 0)
            tag.frames.push_back({"TLEN", decode(std::to_string(request.lengthMs))});
    }
    result.warnings = std::move(tag.warnings);
    result.tag = renderTag(std::move(tag));
    return result;
}

} // namespace gogo
