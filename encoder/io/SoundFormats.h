// The sound file formats the installed libsndfile reads, and the MP3 name an input file gets.
// Plain C++ on libsndfile: the encoder and the program share it, so both name outputs alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace soundformats {

struct SoundFormat {
    int type = 0;                        // libsndfile's major format (SF_FORMAT_WAV, SF_FORMAT_FLAC, ...)
    std::string name;                    // as libsndfile names it, e.g. "FLAC (Free Lossless Audio Codec)"
    std::vector<std::string> extensions; // lower case, without the dot, e.g. {"oga", "ogg", "opus"}
};

// Every major format the installed libsndfile reads from a file alone (all but header-less RAW), in its
// order, with the file extensions it gives for the format and its common codings.
const std::vector<SoundFormat>& readableFormats();

// Every extension of readableFormats(), sorted, each once.
const std::vector<std::string>& readableExtensions();

// The extensions of the format libsndfile reports for an open file (SF_INFO::format; the coding bits
// are ignored), empty for a format it does not list.
const std::vector<std::string>& extensionsFor(int format);

// The MP3 file name for an input file name read as `format` (0 when unknown): the name without a final
// ".wav" or a final extension of that format (any letter case), if anything is left before it, plus
// ".mp3". "song.flac" read as FLAC gives "song.mp3"; "notes.txt" read as WAV gives "notes.txt.mp3".
std::string mp3FileName(std::string_view fileName, int format);

// The same for a file that has not been opened: reads the format of the file at `path` with libsndfile
// only when its extension could be one of that format's. A file that cannot be read counts as format 0.
std::string mp3FileNameFor(const std::string& path);

// The format of the file at path as libsndfile reads it, 0 when it cannot; an Ogg file is known by its
// first page (SF_FORMAT_OGG without a coding), as opening it costs a read of its end.
int formatOf(const std::string& path);

} // namespace soundformats
