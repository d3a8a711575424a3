// Every field players show, as taggers write them into FLAC and Ogg files: what the tag tests check
// and the tag benchmark reads.
#pragma once

#include <xiphcomment.h>

#include <string>
#include <utility>
#include <vector>

// A vector of pairs, not a map, because names repeat: ARTIST, GENRE and MUSICBRAINZ_ARTISTID each
// occur twice, and the order of their values is kept. Text outside ASCII is spelled as UTF-8
// bytes, so it does not depend on the source encoding. A literal is split where the next letter is
// a hex digit, as in REMIXER, or the escape would swallow that letter.
inline const std::vector<std::pair<std::string, std::string>> everyComment = {
    {"TITLE", "Night Train"},
    {"ARTIST", "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
    {"ARTIST", "\xe5\xa4\x9c\xe8\xa1\x8c Band"},
    {"ALBUM", "\xe5\xa4\x9c\xe8\xa1\x8c\xe5\x88\x97\xe8\xbb\x8a \xe2\x82\xac"},
    {"ALBUMARTIST", "Various Artists"},
    {"TRACKNUMBER", "3"},
    {"TRACKTOTAL", "12"},
    {"DISCNUMBER", "1"},
    {"DISCTOTAL", "2"},
    {"DATE", "2024-05-17"},
    {"GENRE", "Jazz"},
    {"GENRE", "Fusion"},
    {"COMPOSER", "Clara Schumann"},
    {"COMMENT", "Recorded live"},
    {"BPM", "120"},
    {"COMPILATION", "1"},
    {"REPLAYGAIN_TRACK_GAIN", "-6.54 dB"},
    {"REPLAYGAIN_TRACK_PEAK", "0.988547"},
    {"REPLAYGAIN_ALBUM_GAIN", "-7.01 dB"},
    {"REPLAYGAIN_ALBUM_PEAK", "1.000000"},
    {"MUSICBRAINZ_TRACKID", "0b3c5a1e-1c1d-4f0e-9a63-6f0f7b8f3a11"},
    {"MUSICBRAINZ_RELEASETRACKID", "7d1e4f52-3b3a-4c7e-8e36-0e0c2b1f9a22"},
    {"MUSICBRAINZ_ALBUMID", "5f6b1c3e-2a4d-4e8f-9b7a-1c2d3e4f5a33"},
    {"MUSICBRAINZ_ARTISTID", "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c44"},
    {"MUSICBRAINZ_ARTISTID", "b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d55"},
    {"MUSICBRAINZ_ALBUMARTISTID", "89ad4ac3-39f7-470e-963a-56509c546377"},
    {"MUSICBRAINZ_RELEASEGROUPID", "c3d4e5f6-a7b8-4c9d-0e1f-2a3b4c5d6e66"},
    {"MUSICBRAINZ_WORKID", "d4e5f6a7-b8c9-4d0e-1f2a-3b4c5d6e7f77"},
    {"LYRICS", "Night train, carry me home\n\xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c"},
    {"ISRC", "GBAYE2400123"},
    {"LABEL", "Blue Rails Records"},
    {"CONDUCTOR", "Marin Alsop"},
    {"COPYRIGHT", "2024 Blue Rails"},
    {"REMIXER", "DJ N\xc3\xa4" "cht"},
    {"ORIGINALDATE", "1998-03-02"},
    {"PERFORMER", "Ann Lee (guitar)"},
    {"PRODUCER", "Bob Ma"},
    {"LYRICIST", "Sam Roe"},
    {"SUBTITLE", "Live at the depot"},
    {"GROUPING", "Trains"},
    {"MEDIA", "CD"},
};

// Appends to whatever the comment already holds, so a second call would double each field. Nothing
// is saved here; that is left to the caller.
inline void addEveryComment(TagLib::Ogg::XiphComment* comment)
{
    // The final false means add, not replace: with true, the second GENRE would remove the first
    // and leave only Fusion. The encoding is named because TagLib otherwise takes a std::string as
    // Latin-1.
    for (const auto& [name, value] : everyComment)
        comment->addField(name, TagLib::String(value, TagLib::String::UTF8), false);
}
