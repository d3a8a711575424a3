/*
 * Converts between UTF-8 bytes and code points. sequenceAt makes the strict decisions: keepValid
 * and isValid start at byte 0 and step by the length it returns, so both agree on what is valid.
 * decodeLenient has its own loop and rejects nothing, while encode goes the other way. No state is
 * kept between calls.
 */
#include "Utf8.h"

namespace gogo::utf8 {

// code is written only on success. at must lie inside text, because the lead byte is read before
// the length check.
std::size_t sequenceAt(std::string_view text, std::size_t at, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0, least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // least is the smallest code point that needs this many bytes: C0 80 gives value 0, below
        // 0x80, so the range check further down rejects it as overlong.
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = value << 6 | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    code = value;
    return length;
}

std::size_t keepValid(std::string_view bytes, std::string& out)
{
    std::size_t dropped = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const std::size_t length = sequenceAt(bytes, at, code);
        if (length == 0) {
            // Skipping a single byte keeps a valid sequence right behind a broken lead: E2 41
            // drops E2 and still appends 41.
            ++dropped;
            ++at;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    return dropped;
}

bool isValid(std::string_view bytes)
{
    char32_t code = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceAt(bytes, at, code);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::u32string decodeLenient(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        char32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        // Text ending inside a sequence gives a point from the bits gathered so far; i then passes
        // the end and stops the outer loop.
        for (int k = 1; k < length && i + std::size_t(k) < text.size(); ++k)
            point = point << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        out.push_back(point);
        i += std::size_t(length);
    }
    return out;
}

std::string encode(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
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

} // namespace gogo::utf8
