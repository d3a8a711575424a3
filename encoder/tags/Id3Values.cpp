/*
 * Checks and converts single values on their way from the source's text into frames. Text is
 * handled as UTF-32, so positions and lengths count characters, and goes back to UTF-8 for
 * warnings and number parsing. Small tests for digits and numbers carry the parsers of dates,
 * genres and tempos. A value that fails is refused with an empty optional, a false or a warning,
 * not an exception.
 */
#include "Id3Values.h"

#include "Utf8.h"

#include <algorithm>
#include <id3v1genres.h>

namespace gogo {

std::u32string decode(const std::string& bytes)
{
    return utf8::decodeLenient(bytes);
}

std::string toUtf8(const std::u32string& text)
{
    return utf8::encode(text);
}

std::u32string trimmed(const std::u32string& text)
{
    const auto isSpace = [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The search from the back stops at begin, so a text of nothing but spaces gives an empty
    // string and not a reversed range.
    auto end = std::find_if_not(text.rbegin(), std::u32string::const_reverse_iterator(begin), isSpace).base();
    return std::u32string(begin, end);
}

bool isDigits(const std::u32string& text, size_t from, size_t count)
{
    // Must come before the iterators are formed, which would otherwise pass the end. Callers can
    // so ask about any stretch of a short text.
    if (from + count > text.size())
        return false;
    return std::all_of(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(from + count),
                       [](char32_t c) { return c >= '0' && c <= '9'; });
}

bool isNumber(const std::u32string& text)
{
    // The test for empty is needed because isDigits is true for zero characters.
    return !text.empty() && isDigits(text, 0, text.size());
}

std::string quoted(const std::u32string& text)
{
    constexpr size_t shown = 40;
    std::u32string start = text.substr(0, shown);
    for (char32_t& c : start) {
        // Line breaks and other control characters become spaces, which keeps a warning on one
        // line.
        if (c < 0x20)
            c = ' ';
    }
    return "'" + toUtf8(start) + (text.size() > shown ? "...'" : "'");
}

bool isPosition(const std::u32string& text)
{
    const size_t slash = text.find(U'/');
    if (slash == std::u32string::npos)
        return isNumber(text);
    // "3/12" passes; "3/", "/12" and "3/12/1" do not, as both sides of the first slash must be
    // numbers.
    return isNumber(text.substr(0, slash)) && isNumber(text.substr(slash + 1));
}

void addDate(const std::u32string& text, PreparedTag& tag)
{
    if (!isDigits(text, 0, 4)) {
        tag.warnings.push_back("date " + quoted(text) + " does not start with a year; left out");
        return;
    }
    tag.frames.push_back({"TYER", text.substr(0, 4)});
    // Marks how far the text has been used; whatever lies behind it at the end is named in the
    // warning. "2004-05-17T21:30:08" moves it from 4 to 10, 16 and 19, the full length, so nothing
    // is reported.
    size_t at = 4;
    if (at + 6 <= text.size() && text[at] == '-' && isDigits(text, at + 1, 2) && text[at + 3] == '-' &&
        isDigits(text, at + 4, 2)) {
        // Day before month: "2004-05-17" gives "1705".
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

std::optional<std::u32string> genreName(const std::u32string& value, std::vector<std::string>& warnings)
{
    const std::u32string genre = trimmed(value);
    if (!isNumber(genre))
        return genre;
    // An ID3v1 genre number, as some taggers write it.
    const TagLib::String name =
        genre.size() <= 3 ? TagLib::ID3v1::genre(std::stoi(toUtf8(genre))) : TagLib::String();
    if (name.isEmpty()) {
        warnings.push_back("genre " + quoted(genre) + " is no genre ID3 knows; left out");
        return std::nullopt;
    }
    return decode(name.to8Bit(true));
}

std::optional<std::u32string> wholeBpm(const std::u32string& bpm)
{
    // ID3v2.3 wants a whole number; players show nothing else.
    const size_t point = bpm.find_first_of(U".,");
    const std::u32string whole = bpm.substr(0, point);
    // A bare point at the end is accepted, so "127." is 127, while "127.x" and ".5" are refused.
    const bool valid = isNumber(whole) && (point == std::u32string::npos || isNumber(bpm.substr(point + 1)) ||
                                           point + 1 == bpm.size());
    if (!valid)
        return std::nullopt;
    // No more than nine digits are read, which keeps stoul from overflowing.
    unsigned long value = std::stoul(toUtf8(whole.substr(0, 9)));
    // The first decimal alone decides the rounding: "127.5" gives 128, "127,49" gives 127.
    if (point != std::u32string::npos && point + 1 < bpm.size() && bpm[point + 1] >= '5')
        ++value;
    return decode(std::to_string(value));
}

bool saysYes(std::u32string value)
{
    // Lowers ASCII letters only, which is enough for the two words compared.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    // Any number with a digit other than zero also counts: "1" and "01" are yes, "0", "00" and an
    // empty value are not.
    return value == U"true" || value == U"yes" ||
           (isNumber(value) && value.find_first_not_of(U'0') != std::u32string::npos);
}

} // namespace gogo
