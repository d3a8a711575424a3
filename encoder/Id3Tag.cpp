/*
 * Moves a sound file's text metadata into an ID3v2.3 tag that LAME builds. Field bytes from
 * libsndfile are decoded to UTF-32, checked and reshaped into frames, cut to a size limit, then
 * passed to LAME as Latin-1 or UTF-16. Working in code points keeps a cut from splitting a
 * character. A field that cannot be carried becomes a warning, not a failure. carryTags runs
 * reading, preparing and setting in that order; lameId3v2Tag returns the bytes LAME made of it, so
 * it belongs after.
 */
#include "Id3Tag.h"

#include <algorithm>
#include <array>

namespace gogo {

namespace {

struct FieldInfo {
    TagField field;
    int sfType;
    const char* name;    // in warnings
    const char* frameId; // the ID3v2.3 frame; the date takes three
};

// readSourceTags walks this table, so its order is also the order of the fields and of the frames
// made from them.
constexpr std::array fieldInfo{
    FieldInfo{TagField::Title, SF_STR_TITLE, "title", "TIT2"},
    FieldInfo{TagField::Artist, SF_STR_ARTIST, "artist", "TPE1"},
    FieldInfo{TagField::Album, SF_STR_ALBUM, "album", "TALB"},
    FieldInfo{TagField::TrackNumber, SF_STR_TRACKNUMBER, "track number", "TRCK"},
    FieldInfo{TagField::Date, SF_STR_DATE, "date", "TYER"},
    FieldInfo{TagField::Genre, SF_STR_GENRE, "genre", "TCON"},
    FieldInfo{TagField::Comment, SF_STR_COMMENT, "comment", "COMM"},
};

// Each TagField needs a row in the table, because the search result is dereferenced without a test
// for the end.
const FieldInfo& infoOf(TagField field)
{
    return *std::find_if(fieldInfo.begin(), fieldInfo.end(),
                         [&](const FieldInfo& info) { return info.field == field; });
}

const char* nameOf(TagField field)
{
    return infoOf(field).name;
}

// The field a frame carries, as warnings name it.
std::string nameOf(const Id3Frame& frame)
{
    for (const FieldInfo& info : fieldInfo) {
        if (frame.id == info.frameId)
            return info.name;
    }
    return nameOf(TagField::Date); // TDAT and TIME
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. Returns the bytes left out.
size_t decodeUtf8(const std::string& bytes, std::u32string& out)
{
    size_t dropped = 0;
    // Appends to out. Each pass consumes either one whole character or one bad byte.
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte's high bits give the length; 0 marks a continuation byte or 0xF8 and
        // above, neither of which can start a character.
        int length = c < 0x80             ? 1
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
        // The least value that needs each length, indexed by length. C0 80 decodes to 0, below the
        // 0x80 that two bytes must reach, so it is overlong.
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= smallest[length] && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        if (valid) {
            out.push_back(point);
            i += size_t(length);
        } else {
            // Skipping only one byte lets decoding resume at the next good character: E2 82 41
            // drops two bytes and still yields 'A'.
            ++dropped;
            ++i;
        }
    }
    return dropped;
}

// Unicode's first 256 code points are Latin-1's bytes, so this test decides whether latin1() loses
// nothing. Empty text passes.
bool isLatin1(const std::u32string& text)
{
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= 0xFF; });
}

std::u32string trimmed(const std::u32string& text)
{
    const auto isSpace = [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at begin, so a text of nothing but spaces gives an empty range
    // instead of crossing over.
    auto end = std::find_if_not(text.rbegin(), std::u32string::const_reverse_iterator(begin), isSpace).base();
    return std::u32string(begin, end);
}

// A range past the end is false, so callers may ask without checking the length; a count of 0
// within the text is true.
bool isDigits(const std::u32string& text, size_t from, size_t count)
{
    if (from + count > text.size())
        return false;
    return std::all_of(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(from + count),
                       [](char32_t c) { return c >= '0' && c <= '9'; });
}

std::string toUtf8(const std::u32string& text)
{
    std::string out;
    // Expects code points up to U+10FFFF, as decodeUtf8 delivers. U+20AC becomes E2 82 AC.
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

// What a warning quotes of a field: the start of it, readable.
std::string quoted(const std::u32string& text)
{
    constexpr size_t shown = 40;
    std::u32string start = text.substr(0, shown);
    // A line break or tab inside the field would otherwise spread the warning over several lines.
    for (char32_t& c : start) {
        if (c < 0x20)
            c = ' ';
    }
    return "'" + toUtf8(start) + (text.size() > shown ? "...'" : "'");
}

// "N" or "N/M", digits only.
bool isTrackNumber(const std::u32string& text)
{
    // Both sides of the slash must be non-empty: "3/12" passes, while "3/", "/12" and "1/2/3" do
    // not.
    const size_t slash = text.find(U'/');
    const size_t first = slash == std::u32string::npos ? text.size() : slash;
    return first > 0 && isDigits(text, 0, first) &&
           (slash == std::u32string::npos ||
            (slash + 1 < text.size() && isDigits(text, slash + 1, text.size() - slash - 1)));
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
    // at marks the end of what has been understood so far; whatever lies beyond it is reported at
    // the end.
    size_t at = 4;
    if (at + 6 <= text.size() && text[at] == '-' && isDigits(text, at + 1, 2) && text[at + 3] == '-' &&
        isDigits(text, at + 4, 2)) {
        // Day before month: "2021-03-09" gives "0903".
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
    // "2021-03-09T12:30Z" stops with at at 16, so the frames are kept and only 'Z' is named as
    // left out.
    if (at < text.size())
        tag.warnings.push_back("date " + quoted(text) + ": " + quoted(text.substr(at)) + " left out");
}

// The bytes a frame takes in LAME's tag: a 10-byte header, the encoding byte, the text in Latin-1
// or in UTF-16 with its byte order mark; a comment adds its language and an empty description.
size_t frameSize(const Id3Frame& frame)
{
    const bool latin1 = isLatin1(frame.text);
    size_t units = 0;
    for (const char32_t c : frame.text)
        units += c > 0xFFFF ? 2 : 1;
    // The 1 added to the UTF-16 units is the byte order mark. "abc" takes 10 + 1 + 3 = 14 bytes;
    // 'a' with a euro sign takes 10 + 1 + 2 * 3 = 17.
    size_t size = 10 + 1 + (latin1 ? frame.text.size() : 2 * (units + 1));
    if (frame.id == "COMM")
        size += 3 + (latin1 ? 1 : 4);
    return size;
}

// Cuts the longest texts until the whole tag fits: the tag header, what LAME adds of its own (its
// name and the length), and the frames.
void fitInto(size_t limit, PreparedTag& tag)
{
    constexpr size_t lameFrames = 10 + 128;
    size_t total = 10 + lameFrames;
    std::vector<size_t> lengths;
    for (const Id3Frame& frame : tag.frames) {
        total += frameSize(frame);
        // Kept by frame index, so the texts that were cut can be told apart afterwards.
        lengths.push_back(frame.text.size());
    }
    const auto bySize = [](const Id3Frame& a, const Id3Frame& b) { return frameSize(a) < frameSize(b); };
    while (total > limit && !tag.frames.empty()) {
        // Longest means most bytes, not most characters, so a UTF-16 text is cut before a Latin-1
        // one of the same length.
        Id3Frame& longest = *std::max_element(tag.frames.begin(), tag.frames.end(), bySize);
        // With no text left the cut would be 0 and the loop would never end.
        if (longest.text.empty())
            break;
        // A character takes one byte in Latin-1, two or four in UTF-16.
        const size_t over = total - limit;
        // A quarter of the excess, because a character may take four bytes; one-byte text just
        // needs more rounds. 4000 bytes over cuts 1000 characters, the remaining 3000 then cut
        // 750. At least one character goes each round, so the loop advances.
        const size_t cut = std::min(longest.text.size(), std::max<size_t>(1, over / 4));
        const size_t before = frameSize(longest);
        longest.text.resize(longest.text.size() - cut);
        // Measured again rather than computed from the cut: losing its last character beyond
        // Latin-1 switches the whole text to one byte per character.
        total -= before - frameSize(longest);
    }
    for (size_t i = 0; i < tag.frames.size(); ++i) {
        if (tag.frames[i].text.size() != lengths[i])
            tag.warnings.push_back(nameOf(tag.frames[i]) + ": cut from " + std::to_string(lengths[i]) +
                                   " to " + std::to_string(tag.frames[i].text.size()) +
                                   " characters, the most an ID3v2 tag holds");
    }
    // Only after the warnings, since erasing earlier would shift the frames against lengths.
    std::erase_if(tag.frames, [](const Id3Frame& frame) { return frame.text.empty(); });
}

std::vector<unsigned short> utf16(const std::u32string& text)
{
    // Byte order mark first, zero terminator last, as LAME's UTF-16 calls get no length.
    std::vector<unsigned short> out{0xFEFF};
    for (const char32_t c : text) {
        if (c > 0xFFFF) {
            // Characters above U+FFFF become a surrogate pair: U+1F600 gives D83D DE00.
            out.push_back(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<unsigned short>(c));
        }
    }
    out.push_back(0);
    return out;
}

// Only for text that passed isLatin1; higher code points would lose their upper bits.
std::string latin1(const std::u32string& text)
{
    std::string out;
    for (const char32_t c : text)
        out += char(static_cast<unsigned char>(c));
    return out;
}

} // namespace

SourceTags readSourceTags(SNDFILE* sound, int format)
{
    SourceTags tags;
    const int type = format & SF_FORMAT_TYPEMASK;
    // True means the bytes are meant as UTF-8, so prepareTag drops the bad ones instead of reading
    // the text as Latin-1.
    tags.utf8 = type == SF_FORMAT_FLAC || type == SF_FORMAT_OGG;
    for (const FieldInfo& info : fieldInfo) {
        const char* text = sf_get_string(sound, info.sfType);
        if (text && *text)
            tags.fields.emplace_back(info.field, text);
    }
    return tags;
}

PreparedTag prepareTag(const SourceTags& tags, size_t limit)
{
    PreparedTag tag;
    if (tags.unreadable)
        tag.warnings.push_back("its metadata cannot be read; the MP3 has no tag from it");
    for (const auto& [field, bytes] : tags.fields) {
        std::u32string text;
        const size_t dropped = decodeUtf8(bytes, text);
        if (dropped > 0 && !tags.utf8) {
            text.clear(); // not UTF-8, so the other encoding such files use
            // The whole text is redone, not just its bad bytes. Each byte becomes the code point
            // of the same value, so a lone E9 turns into an e with an acute accent.
            for (const char c : bytes)
                text.push_back(static_cast<unsigned char>(c));
        } else if (dropped > 0) {
            tag.warnings.push_back(std::string(nameOf(field)) + ": " + std::to_string(dropped) +
                                   (dropped == 1 ? " byte that is" : " bytes that are") +
                                   " not UTF-8 left out");
        }
        if (field == TagField::TrackNumber) {
            if (const std::u32string number = trimmed(text); isTrackNumber(number))
                tag.frames.push_back({"TRCK", number});
            else
                tag.warnings.push_back("track number " + quoted(text) + " is not a number; left out");
        } else if (field == TagField::Date) {
            addDate(trimmed(text), tag);
        } else {
            tag.frames.push_back({infoOf(field).frameId, std::move(text)});
        }
    }
    // A field can end up empty when all its bytes were dropped; removed here, it takes no room in
    // the size that fitInto counts.
    std::erase_if(tag.frames, [](const Id3Frame& frame) { return frame.text.empty(); });
    fitInto(limit, tag);
    return tag;
}

std::vector<std::string> setLameTag(lame_global_flags* lame, const PreparedTag& tag)
{
    std::vector<std::string> warnings;
    // Returns before id3tag_init, so LAME's tag settings stay as they were.
    if (tag.frames.empty())
        return warnings;
    id3tag_init(lame);
    // No ID3v1 tag, whose short fixed fields would truncate the texts.
    id3tag_v2_only(lame);
    for (const Id3Frame& frame : tag.frames) {
        int result;
        if (isLatin1(frame.text)) {
            const std::string text = latin1(frame.text);
            result = frame.id == "COMM" ? id3tag_set_comment_latin1(lame, nullptr, "", text.c_str())
                                        : id3tag_set_textinfo_latin1(lame, frame.id.c_str(), text.c_str());
        } else {
            const std::vector<unsigned short> text = utf16(frame.text);
            // An empty description in UTF-16 still carries its mark and terminator, the 4 bytes
            // frameSize adds.
            const unsigned short noDescription[] = {0xFEFF, 0};
            result = frame.id == "COMM" ? id3tag_set_comment_utf16(lame, nullptr, noDescription, text.data())
                                        : id3tag_set_textinfo_utf16(lame, frame.id.c_str(), text.data());
        }
        // A refused frame costs only itself; the loop goes on with the others.
        if (result != 0)
            warnings.push_back((frame.id == "TCON"
                                    ? "genre " + quoted(frame.text) + " is no genre LAME knows"
                                    : nameOf(frame) + " " + quoted(frame.text) + " was refused") +
                               "; left out");
    }
    return warnings;
}

std::vector<std::string> carryTags(lame_global_flags* lame, SNDFILE* sound, int format, bool unreadable)
{
    SourceTags tags = readSourceTags(sound, format);
    // Set after reading, because readSourceTags returns a fresh SourceTags that knows nothing of
    // it.
    tags.unreadable = unreadable;
    PreparedTag tag = prepareTag(tags);
    for (std::string& warning : setLameTag(lame, tag))
        tag.warnings.push_back(std::move(warning));
    return tag.warnings;
}

std::vector<unsigned char> lameId3v2Tag(lame_global_flags* lame)
{
    // With no buffer the call only tells the size needed.
    const size_t size = lame_get_id3v2_tag(lame, nullptr, 0);
    std::vector<unsigned char> tag(size);
    // A second size that differs from the first clears the tag, so the caller gets a whole tag or
    // an empty one.
    if (size > 0 && lame_get_id3v2_tag(lame, tag.data(), tag.size()) != size)
        tag.clear();
    return tag;
}

} // namespace gogo
