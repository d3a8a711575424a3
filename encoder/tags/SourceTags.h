// The source's metadata as TagLib reads it, under the field names Vorbis comments use.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gogo {

struct SourcePicture {
    int type = 0;            // as FLAC and ID3v2 number them: 3 is the front cover
    std::string mimeType;    // may be empty
    std::string description; // UTF-8
    std::string data;
};

struct SourceTags {
    // Upper-case names ("TITLE", "ARTIST", "TRACKTOTAL", ...), each with its values in UTF-8, in the
    // order the file gives them; a name appears once.
    std::vector<std::pair<std::string, std::vector<std::string>>> fields;
    std::vector<SourcePicture> pictures;
    std::string lyricsLanguage;        // of the first lyrics frame of an ID3v2 tag; empty elsewhere
    bool unreadable = false;           // TagLib found the file's metadata broken; nothing of it is here
    std::vector<std::string> warnings; // one line for each thing left out while reading
};

// Reads the metadata of the sound file open on fd with TagLib, picking its reader by libsndfile's
// format. Reads with pread(), so whatever else reads fd is not moved. A format TagLib does not read
// gives nothing.
SourceTags readSourceTags(int fd, int sndfileFormat);

// Adds what libsndfile read (a field's name, the bytes it gave) where TagLib gave no value, which is
// where TagLib found text in no valid encoding or reads no such field (AIFF's NAME chunk). In a format
// whose text is UTF-8 (FLAC, Ogg) bytes that are not are left out with a warning; in others text
// that is not UTF-8 is Latin-1, the other encoding such files use.
void addSndfileStrings(SourceTags& tags, const std::vector<std::pair<std::string, std::string>>& strings,
                       bool utf8Format);

// The values of a field, or nullptr.
const std::vector<std::string>* valuesOf(const SourceTags& tags, const std::string& name);

} // namespace gogo
