// The source's metadata, carried into the MP3 as an ID3v2 tag written with LAME's tag functions.
#pragma once

#include <cstddef>
#include <lame/lame.h>
#include <sndfile.h>
#include <string>
#include <vector>

namespace gogo {

// The fields carried over, as libsndfile names them.
enum class TagField { Title, Artist, Album, TrackNumber, Date, Genre, Comment };

struct SourceTags {
    std::vector<std::pair<TagField, std::string>> fields; // the bytes libsndfile gives, none empty
    bool utf8 = false;       // the format defines its text as UTF-8 (FLAC, Ogg); else Latin-1 is allowed
    bool unreadable = false; // the file holds metadata libsndfile could not read
};

// The fields libsndfile read from the open file, in TagField order.
SourceTags readSourceTags(SNDFILE* sound, int format);

// One ID3v2 text frame as it will be written: its identifier and its text as Unicode code points.
struct Id3Frame {
    std::string id; // "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TDAT", "TIME", "TCON" or "COMM"
    std::u32string text;
};

struct PreparedTag {
    std::vector<Id3Frame> frames;
    std::vector<std::string> warnings; // one line for each thing left out or cut
};

// The largest ID3v2 tag there is: its size is a 28-bit number.
constexpr size_t id3v2Limit = (size_t(1) << 28) - 1;

// Decodes and checks the fields: text in no valid encoding loses the bytes that are not, a track
// number that is no number and a date without a year are left out, and text that would make the
// tag larger than `limit` bytes is cut, each with a warning.
PreparedTag prepareTag(const SourceTags& tags, size_t limit = id3v2Limit);

// Hands the frames to LAME, before lame_init_params(). Returns the warnings LAME's checks add (a
// genre number it does not know). Nothing happens for a tag without frames.
std::vector<std::string> setLameTag(lame_global_flags* lame, const PreparedTag& tag);

// All of the above for the encoder: reads the tags of the open file, hands them to LAME and returns
// the warnings. A file without tags leaves LAME without one, and the MP3 as the lame program writes it.
std::vector<std::string> carryTags(lame_global_flags* lame, SNDFILE* sound, int format, bool unreadable);

// The ID3v2 tag LAME made of them, to go before the first frame; empty without frames.
std::vector<unsigned char> lameId3v2Tag(lame_global_flags* lame);

} // namespace gogo
