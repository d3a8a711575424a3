// The source's metadata, carried into the MP3 as an ID3v2.3 tag written with TagLib.
#pragma once

#include "SourceTags.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gogo {

// One ID3v2 frame as it will be written: text frames, TXXX, COMM and USLT (with a description, and
// a language), UFID (its owner as the description, its text the identifier), URL frames, IPLS (its
// roles and names, each followed by a NUL).
struct Id3Frame {
    std::string id;
    std::u32string text;
    std::u32string description = {};
    std::string language = {}; // COMM's and USLT's; "XXX" when not known
};

struct Id3Picture {
    int type = 0;
    std::string mimeType;
    std::u32string description;
    std::string data;
};

struct PreparedTag {
    std::vector<Id3Frame> frames;
    std::vector<Id3Picture> pictures;
    std::vector<std::string> warnings; // one line for each thing left out or cut
};

// The largest ID3v2 tag there is: its size is a 28-bit number.
constexpr size_t id3v2Limit = (size_t(1) << 28) - 1;
// Pictures besides the front cover are carried up to this many bytes in all: a booklet scanned into
// a FLAC file would otherwise go into every MP3 of the album.
constexpr size_t otherPicturesLimit = size_t(1) << 20;
// A field longer than this (a title of megabytes) is cut to it: no player shows more.
constexpr size_t fieldCharactersLimit = size_t(1) << 16;

// Maps the fields onto ID3v2.3 frames and checks them: several values of a field are joined with
// "/", as ID3v2.3 separates them; a track or disc number that is no number, a date without a year,
// a genre number ID3 does not know, pictures beyond otherPicturesLimit, a field beyond
// fieldCharactersLimit, fields ID3v2.3 has no frame for, and text that would make the tag larger
// than `limit` bytes are left out or cut, with one warning for each kind.
PreparedTag prepareTag(SourceTags tags, size_t limit = id3v2Limit);

// The tag as TagLib renders it in ID3v2.3, to go before the first frame; empty without frames.
std::vector<unsigned char> renderTag(PreparedTag tag);

// What the encoder asks for, and what it gets back: also the entry point of the module that the
// encoder loads only for a source with tags.
struct TagRequest {
    int fd = -1;    // the source, open; read with pread()
    int format = 0; // libsndfile's
    // What libsndfile read: "TITLE", "ARTIST", "ALBUM", "TRACKNUMBER", "DATE", "GENRE", "COMMENT".
    std::vector<std::pair<std::string, std::string>> sndfileStrings;
    int64_t lengthMs = -1; // for TLEN; -1 when the length is not known
    std::string encoder;   // for TSSE, as LAME writes it
};

struct TagResult {
    std::vector<unsigned char> tag; // empty for a source without tags
    std::vector<std::string> warnings;
};

TagResult makeId3v2Tag(const TagRequest& request);

} // namespace gogo

// The module's one symbol, looked up by this name.
extern "C" void gogo_make_id3v2_tag_v1(const gogo::TagRequest* request, gogo::TagResult* result);
