/*
 * Turns the source's named fields into ID3v2.3 frames by way of one table, whose rows pair a frame
 * with the field names that feed it and a Kind that says how the values become its text. addFields
 * goes through the rows in order, then gathers people into a single IPLS frame, and last warns of
 * fields that neither step covers. A value that does not fit is left out, mostly with a warning,
 * and the rest goes on. The same table gives frames their names in warnings, so a new row is
 * carried, named and counted as known at once.
 */
#include "Id3Fields.h"

#include "Id3Values.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_set>

namespace gogo {

namespace {

// Text, UserText, Genre, Comment and Lyrics join several values into one text; the other kinds
// keep the first and warn about the rest. A new kind needs its own case in addField, or its rows
// add no frame.
enum class Kind {
    Text,
    Position,
    Date,
    Year,
    Genre,
    Comment,
    Lyrics,
    Bpm,
    Compilation,
    UserText,
    UniqueId,
    Url
};

// names is in order of preference, with null in unused slots: the first name the source has is
// used and the others are not looked at. A source with both GROUPING and WORK therefore gets its
// TIT1 from GROUPING. Without spoken, warnings use the first name in lower case, so names[0] must
// be set.
struct FieldRule {
    Kind kind;
    const char* frameId;
    const char* description; // TXXX's, or UFID's owner
    std::array<const char*, 3> names;
    const char* totalNames[2] = {nullptr, nullptr}; // of a Position's total
    const char* spoken = nullptr;                   // in warnings
};

// In the order the frames are written. The TXXX descriptions are those players and taggers read:
// ReplayGain's as foobar2000 writes them, MusicBrainz's as its tagger writes them.
const FieldRule rules[] = {
    {Kind::Text, "TIT2", nullptr, {"TITLE"}},
    {Kind::Text, "TPE1", nullptr, {"ARTIST"}},
    {Kind::Text, "TALB", nullptr, {"ALBUM"}},
    {Kind::Text, "TPE2", nullptr, {"ALBUMARTIST", "ALBUM ARTIST"}},
    {Kind::Position, "TRCK", nullptr, {"TRACKNUMBER"}, {"TRACKTOTAL", "TOTALTRACKS"}, "track number"},
    {Kind::Position, "TPOS", nullptr, {"DISCNUMBER"}, {"DISCTOTAL", "TOTALDISCS"}, "disc number"},
    {Kind::Date, "TYER", nullptr, {"DATE", "YEAR"}},
    {Kind::Genre, "TCON", nullptr, {"GENRE"}},
    {Kind::Text, "TCOM", nullptr, {"COMPOSER"}},
    {Kind::Comment, "COMM", nullptr, {"COMMENT", "DESCRIPTION"}},
    {Kind::Bpm, "TBPM", nullptr, {"BPM"}},
    {Kind::Compilation, "TCMP", nullptr, {"COMPILATION"}},
    {Kind::UserText, "TXXX", "replaygain_track_gain", {"REPLAYGAIN_TRACK_GAIN"}},
    {Kind::UserText, "TXXX", "replaygain_track_peak", {"REPLAYGAIN_TRACK_PEAK"}},
    {Kind::UserText, "TXXX", "replaygain_album_gain", {"REPLAYGAIN_ALBUM_GAIN"}},
    {Kind::UserText, "TXXX", "replaygain_album_peak", {"REPLAYGAIN_ALBUM_PEAK"}},
    {Kind::UserText, "TXXX", "replaygain_reference_loudness", {"REPLAYGAIN_REFERENCE_LOUDNESS"}},
    {Kind::UniqueId, "UFID", "http://musicbrainz.org", {"MUSICBRAINZ_TRACKID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Release Track Id", {"MUSICBRAINZ_RELEASETRACKID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Id", {"MUSICBRAINZ_ALBUMID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Artist Id", {"MUSICBRAINZ_ARTISTID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Artist Id", {"MUSICBRAINZ_ALBUMARTISTID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Release Group Id", {"MUSICBRAINZ_RELEASEGROUPID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Work Id", {"MUSICBRAINZ_WORKID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Disc Id", {"MUSICBRAINZ_DISCID"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Type", {"RELEASETYPE", "MUSICBRAINZ_ALBUMTYPE"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Status", {"RELEASESTATUS", "MUSICBRAINZ_ALBUMSTATUS"}},
    {Kind::UserText, "TXXX", "MusicBrainz Album Release Country", {"RELEASECOUNTRY"}},
    {Kind::UserText, "TXXX", "Acoustid Id", {"ACOUSTID_ID"}},
    {Kind::UserText, "TXXX", "Acoustid Fingerprint", {"ACOUSTID_FINGERPRINT"}},
    {Kind::UserText, "TXXX", "MusicIP PUID", {"MUSICIP_PUID"}},
    {Kind::Text, "TIT1", nullptr, {"GROUPING", "WORK"}},
    {Kind::Text, "TIT3", nullptr, {"SUBTITLE"}},
    {Kind::Text, "TEXT", nullptr, {"LYRICIST"}},
    {Kind::Text, "TPE3", nullptr, {"CONDUCTOR"}},
    {Kind::Text, "TPE4", nullptr, {"REMIXER"}},
    {Kind::Text, "TPUB", nullptr, {"LABEL", "ORGANIZATION", "PUBLISHER"}},
    {Kind::Text, "TCOP", nullptr, {"COPYRIGHT"}},
    {Kind::Text, "TSRC", nullptr, {"ISRC"}},
    {Kind::Year, "TORY", nullptr, {"ORIGINALDATE", "ORIGINALYEAR"}, {}, "original date"},
    {Kind::Text, "TENC", nullptr, {"ENCODEDBY"}},
    {Kind::Text, "TMED", nullptr, {"MEDIA"}},
    {Kind::Text, "TLAN", nullptr, {"LANGUAGE"}},
    {Kind::Text, "TKEY", nullptr, {"INITIALKEY"}},
    {Kind::Text, "TOAL", nullptr, {"ORIGINALALBUM"}},
    {Kind::Text, "TOPE", nullptr, {"ORIGINALARTIST"}},
    {Kind::Text, "TOLY", nullptr, {"ORIGINALLYRICIST"}},
    {Kind::Text, "TOFN", nullptr, {"ORIGINALFILENAME"}},
    {Kind::Text, "TOWN", nullptr, {"OWNER"}},
    {Kind::Text, "TRSN", nullptr, {"RADIOSTATION"}},
    {Kind::Text, "TRSO", nullptr, {"RADIOSTATIONOWNER"}},
    {Kind::Lyrics, "USLT", nullptr, {"LYRICS", "UNSYNCEDLYRICS"}},
    {Kind::Url, "WCOP", nullptr, {"COPYRIGHTURL"}},
    {Kind::Url, "WOAF", nullptr, {"FILEWEBPAGE"}},
    {Kind::Url, "WOAR", nullptr, {"ARTISTWEBPAGE"}},
    {Kind::Url, "WOAS", nullptr, {"AUDIOSOURCEWEBPAGE"}},
    {Kind::Url, "WORS", nullptr, {"RADIOSTATIONWEBPAGE"}},
    {Kind::Url, "WPAY", nullptr, {"PAYMENTWEBPAGE"}},
    {Kind::Url, "WPUB", nullptr, {"PUBLISHERWEBPAGE"}},
};

// The people ID3v2.3 lists in IPLS, by role: TagLib's names for the roles of ID3v2.4's TIPL, and
// PERFORMER as Vorbis comments give it (TagLib gives ID3v2.4's musicians as "PERFORMER:INSTRUMENT").
const char* const peopleRoles[] = {"PERFORMER", "ARRANGER", "ENGINEER", "PRODUCER", "MIXER", "DJMIXER"};

// What the source says of itself, which the MP3 says anew: not missed.
const char* const replacedFields[] = {"ENCODING", "ENCODER", "LENGTH", "FILETYPE"};

// Null slots are passed over, so rows with one or two names need no special care. The result is
// null when the source has none of them.
const std::vector<std::string>* findValues(const SourceTags& tags, const std::array<const char*, 3>& names)
{
    for (const char* name : names) {
        if (const auto* values = name ? valuesOf(tags, name) : nullptr)
            return values;
    }
    return nullptr;
}

// Empty values leave no stray separator: "A", "" and "B" joined with "/" give "A/B". If all are
// empty, so is the result.
std::u32string joined(const std::vector<std::u32string>& values, const std::u32string& separator)
{
    std::u32string text;
    for (const std::u32string& value : values) {
        if (value.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += value;
    }
    return text;
}

std::string spokenName(const FieldRule& rule)
{
    if (rule.spoken)
        return rule.spoken;
    std::string name = rule.names[0];
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(c)); });
    return name;
}

// A field that holds one value by nature (a number, a date): the first of several, with a warning.
std::u32string firstOf(const FieldRule& rule, const std::vector<std::u32string>& values, PreparedTag& tag)
{
    // values must not be empty, which addField makes sure of before it gets here.
    if (values.size() > 1)
        tag.warnings.push_back(spokenName(rule) + ": " + std::to_string(values.size()) +
                               " values; only the first, " + quoted(values[0]) + ", kept");
    return trimmed(values[0]);
}

void addField(const FieldRule& rule, const SourceTags& tags, PreparedTag& tag)
{
    // A field the source lacks is no fault: its row adds neither a frame nor a warning.
    const std::vector<std::string>* raw = findValues(tags, rule.names);
    if (!raw || raw->empty())
        return;
    std::vector<std::u32string> values;
    for (const std::string& value : *raw)
        values.push_back(decode(value));
    const std::u32string slash = U"/";
    switch (rule.kind) {
    case Kind::Text:
        tag.frames.push_back({rule.frameId, joined(values, slash)});
        break;
    // A comment frame must name a language and the source gives none here, so "XXX" stands in. The
    // empty text before it is the frame's description.
    case Kind::Comment:
        tag.frames.push_back({rule.frameId, joined(values, U"\n"), U"", "XXX"});
        break;
    case Kind::Lyrics:
        // The frame's language field has exactly three bytes, so a code of another length is
        // replaced by "XXX".
        tag.frames.push_back({rule.frameId, joined(values, U"\n"), U"",
                              tags.lyricsLanguage.size() == 3 ? tags.lyricsLanguage : "XXX"});
        break;
    // A link frame holds one address, and joining several would make a broken one.
    case Kind::Url:
        tag.frames.push_back({rule.frameId, firstOf(rule, values, tag)});
        break;
    // The frame takes a year alone: "1984-05-01" becomes "1984". A text that does not begin with
    // four digits gives a warning and no frame.
    case Kind::Year: {
        const std::u32string date = firstOf(rule, values, tag);
        if (isDigits(date, 0, 4))
            tag.frames.push_back({rule.frameId, date.substr(0, 4)});
        else
            tag.warnings.push_back(spokenName(rule) + " " + quoted(date) +
                                   " does not start with a year; left out");
        break;
    }
    // Many rows share the ID TXXX, and the description is what tells their frames apart.
    case Kind::UserText:
        tag.frames.push_back({rule.frameId, joined(values, slash), decode(rule.description)});
        break;
    // Here the third part is the owner of the identifier. An identifier is one value, so further
    // ones are not joined on.
    case Kind::UniqueId:
        tag.frames.push_back({rule.frameId, firstOf(rule, values, tag), decode(rule.description)});
        break;
    case Kind::Position: {
        std::u32string number = firstOf(rule, values, tag);
        if (!isPosition(number)) {
            tag.warnings.push_back(spokenName(rule) + " " + quoted(number) + " is not a number; left out");
            break;
        }
        // A number that brings its own total, such as "3/12", is kept as it is and the total
        // fields are not consulted. A plain "3" with a TRACKTOTAL of "12" becomes "3/12".
        if (number.find(U'/') == std::u32string::npos) {
            // The null fills the third slot findValues expects, as a row has at most two names for
            // its total.
            if (const auto* totals = findValues(tags, {rule.totalNames[0], rule.totalNames[1], nullptr})) {
                const std::u32string total = trimmed(decode(totals->front()));
                // A bad total costs only the total: the number is still written without it.
                if (isNumber(total))
                    number += U"/" + total;
                else
                    tag.warnings.push_back(spokenName(rule) + " total " + quoted(total) +
                                           " is not a number; left out");
            }
        }
        tag.frames.push_back({rule.frameId, number});
        break;
    }
    // The row's TYER is not used here, as addDate gets the tag itself. It still lets spokenName
    // find this row for a TYER frame.
    case Kind::Date:
        addDate(firstOf(rule, values, tag), tag);
        break;
    case Kind::Genre: {
        std::vector<std::u32string> genres;
        for (const std::u32string& value : values) {
            // genreName may give nothing for a value and add its own warnings, so the list can end
            // up shorter than the values, or empty.
            if (auto genre = genreName(value, tag.warnings))
                genres.push_back(std::move(*genre));
        }
        // With no genre left there is no frame, rather than one with empty text.
        if (const std::u32string text = joined(genres, slash); !text.empty())
            tag.frames.push_back({rule.frameId, text});
        break;
    }
    // TBPM holds a whole number, so the frame gets what wholeBpm makes of the value and not the
    // source's text.
    case Kind::Bpm: {
        const std::u32string bpm = firstOf(rule, values, tag);
        if (const auto whole = wholeBpm(bpm))
            tag.frames.push_back({rule.frameId, *whole});
        else
            tag.warnings.push_back("BPM " + quoted(bpm) + " is not a number; left out");
        break;
    }
    case Kind::Compilation:
        // A value that does not say yes leaves the frame out without a warning, since a missing
        // TCMP means the same.
        if (saysYes(firstOf(rule, values, tag)))
            tag.frames.push_back({rule.frameId, U"1"});
        break;
    }
}

// The field a frame carries, as warnings name it.
// IPLS: each role and its person, the role in lower case as taggers write it.
void addPeople(const SourceTags& tags, PreparedTag& tag)
{
    // The text alternates role and person, each closed by a zero character: PERFORMER:VIOLIN with
    // the value "A" adds "violin", zero, "A", zero. Readers pair the entries by position, so
    // neither half may be left out.
    std::u32string people;
    for (const auto& [name, values] : tags.fields) {
        std::string role;
        // The prefix is 10 characters long and what follows is the instrument, used as the role.
        // If nothing follows, the role is empty and the field is skipped below.
        if (name.starts_with("PERFORMER:"))
            role = name.substr(10);
        else if (std::find_if(std::begin(peopleRoles), std::end(peopleRoles),
                              [&](const char* known) { return name == known; }) != std::end(peopleRoles))
            role = name;
        if (role.empty())
            continue;
        std::transform(role.begin(), role.end(), role.begin(), [](char c) { return char(std::tolower(c)); });
        // The role is repeated for each of its people, so two producers make two pairs.
        for (const std::string& value : values)
            people += decode(role) + U'\0' + decode(value) + U'\0';
    }
    if (!people.empty())
        tag.frames.push_back({"IPLS", people});
}

// One line for the fields no frame of ID3v2.3 carries, naming the first few.
void warnOfFieldsLeftOut(const SourceTags& tags, PreparedTag& tag)
{
    // Collects the names that need no warning here: those of the table, the people's roles and
    // what the MP3 states anew. It goes by name alone; whether a value was accepted is addField's
    // business.
    std::unordered_set<std::string> carried(std::begin(replacedFields), std::end(replacedFields));
    for (const FieldRule& rule : rules) {
        // Unused slots must be skipped, as a std::string cannot be built from a null pointer.
        for (const char* name : rule.names)
            if (name)
                carried.insert(name);
        for (const char* name : rule.totalNames)
            if (name)
                carried.insert(name);
    }
    carried.insert(std::begin(peopleRoles), std::end(peopleRoles));
    constexpr size_t named = 5;
    std::string names;
    size_t count = 0;
    for (const auto& [name, values] : tags.fields) {
        // Performers with an instrument have no fixed name to put in the set, so they are
        // recognised by their prefix, as in addPeople.
        if (carried.contains(name) || name.starts_with("PERFORMER:"))
            continue;
        // Counting goes on after the names stop: with 7 such fields, five are named and the line
        // ends in ", and 2 more".
        if (++count <= named)
            names += (names.empty() ? "" : ", ") + name;
    }
    if (count == 0)
        return;
    if (count > named)
        names += ", and " + std::to_string(count - named) + " more";
    tag.warnings.push_back(std::to_string(count) + (count == 1 ? " field" : " fields") +
                           " that ID3v2.3 has no frame for left out: " + names);
}

} // namespace

// Appends to the tag without clearing it, so a second call with the same tag would add its frames
// again.
void addFields(const SourceTags& tags, PreparedTag& tag)
{
    for (const FieldRule& rule : rules)
        addField(rule, tags, tag);
    addPeople(tags, tag);
    warnOfFieldsLeftOut(tags, tag);
}

std::string spokenName(const Id3Frame& frame)
{
    for (const FieldRule& rule : rules) {
        // A row with a description must match it too, or every TXXX frame would get the name of
        // the first TXXX row. One described as "MusicBrainz Album Id" comes out as
        // "musicbrainz_albumid".
        if (frame.id == rule.frameId && (!rule.description || frame.description == decode(rule.description)))
            return spokenName(rule);
    }
    // No row has these IDs: TDAT and TIME hold parts of a date, and IPLS comes from addPeople. Any
    // other frame is called by its ID.
    return frame.id == "TDAT" || frame.id == "TIME" ? "date" : frame.id == "IPLS" ? "people" : frame.id;
}

} // namespace gogo
