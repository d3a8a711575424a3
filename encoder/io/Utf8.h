// One reader of UTF-8 for the encoder and the program. Strict, for text from outside (a tag's bytes,
// the encoder's output): overlong forms, surrogates, code points beyond U+10FFFF and cut-short
// sequences are not UTF-8. Lenient, for text already checked (TagLib's own): read as it comes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gogo::utf8 {

// The length of the valid sequence at `at` (its code point in `code`), or 0 where there is none.
std::size_t sequenceAt(std::string_view text, std::size_t at, char32_t& code);

// Strict: the valid sequences of `bytes` appended to `out`; returns the bytes left out.
std::size_t keepValid(std::string_view bytes, std::string& out);
bool isValid(std::string_view bytes);

// Lenient: code points as the lead bytes say, for text known to be UTF-8.
std::u32string decodeLenient(std::string_view text);

std::string encode(std::u32string_view text);

} // namespace gogo::utf8
