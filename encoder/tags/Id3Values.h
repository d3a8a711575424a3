// The parsers of what a tag's fields hold, as ID3v2.3 wants it: numbers, positions, dates, genres,
// yes or no; each on its own, for the field table to call and the tests to try.
#pragma once

#include "Id3Tag.h"

#include <optional>
#include <string>
#include <vector>

namespace gogo {

// Text that is valid UTF-8 (TagLib's, or checked when read) as code points, and back.
std::u32string decode(const std::string& bytes);
std::string toUtf8(const std::u32string& text);

std::u32string trimmed(const std::u32string& text);
bool isDigits(const std::u32string& text, size_t from, size_t count);
bool isNumber(const std::u32string& text);
// "N" or "N/M", digits only.
bool isPosition(const std::u32string& text);
// What a warning quotes of a field: the start of it, readable.
std::string quoted(const std::u32string& text);

// A date as FLAC and RIFF files give it: "YYYY", "YYYY-MM", "YYYY-MM-DD", optionally "THH:MM[:SS]".
// ID3v2.3 keeps the year (TYER), the day and month (TDAT, "DDMM") and the time (TIME, "HHMM"); what
// it cannot keep is left out with a warning.
void addDate(const std::u32string& text, PreparedTag& tag);

// A genre as ID3v2.3 names it: text as it is, an ID3v1 genre number as its name; nothing, with a
// warning, for a number ID3 does not know.
std::optional<std::u32string> genreName(const std::u32string& value, std::vector<std::string>& warnings);

// A BPM as the whole number ID3v2.3 wants ("120.6" is "121"); nothing for what is no number.
std::optional<std::u32string> wholeBpm(const std::u32string& bpm);

// Whether a flag's text means yes: "1", "true", "yes" in any case.
bool saysYes(std::u32string value);

} // namespace gogo
