// Sound files beyond WAV: every format libsndfile reads is encoded, cut-short files of each fail, and
// the source's tags reach the MP3's ID3v2 tag, read back with libmpg123.
#include "EncoderTestSupport.h"
#include "Id3Tag.h"
#include "SoundFormats.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using gogotest::Tone;
using Frames = std::map<std::string, std::string>;
using Strings = std::vector<std::pair<int, std::string>>;

namespace {

constexpr int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int aiff = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;

// Every field filled; the album is not Latin-1, the artist is.
const Strings everyField = {
    {SF_STR_TITLE, "Night Train"},
    {SF_STR_ARTIST, "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
    {SF_STR_ALBUM, "\xe5\xa4\x9c\xe8\xa1\x8c\xe5\x88\x97\xe8\xbb\x8a \xe2\x82\xac"},
    {SF_STR_TRACKNUMBER, "3/12"},
    {SF_STR_DATE, "2024-05-17"},
    {SF_STR_GENRE, "Jazz"},
    {SF_STR_COMMENT, "Recorded live"},
};

const Frames everyFrame = {
    {"TIT2", "Night Train"},
    {"TPE1", "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
    {"TALB", "\xe5\xa4\x9c\xe8\xa1\x8c\xe5\x88\x97\xe8\xbb\x8a \xe2\x82\xac"},
    {"TRCK", "3/12"},
    {"TYER", "2024"},
    {"TDAT", "1705"},
    {"TCON", "Jazz"},
    {"COMM", "Recorded live"},
};

struct TagCase {
    const char* name;
    int format;
    const char* inputName;
    Strings strings;
    Frames expected;                   // the frames of ours; LAME adds TSSE and TLEN
    std::vector<std::string> warnings; // a part of each warning line, in order
};

void PrintTo(const TagCase& c, std::ostream* os)
{
    *os << c.name;
}

class Tags : public testing::TestWithParam<TagCase> {};

TEST_P(Tags, GoIntoTheId3v2Tag)
{
    const TagCase& c = GetParam();
    const gogotest::TempDir dir;
    const std::string input = dir / c.inputName;
    const sf_count_t frames = gogotest::writeWav(input, {c.format, 2, 44100, 1.0, 0.5, 0.5, c.strings});
    const gogotest::RunResult result = gogotest::runGogo({"-o", dir.path(), input});
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<std::string> warnings;
    for (const std::string& line : result.errLines()) {
        if (line.starts_with("gogo: warning: "))
            warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), c.warnings.size()) << result.err;
    for (size_t i = 0; i < warnings.size(); ++i) {
        EXPECT_TRUE(warnings[i].starts_with("gogo: warning: " + input + ": ")) << warnings[i];
        EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
    }

    const std::string output = dir / (fs::path(c.inputName).stem().string() + ".mp3");
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
    ASSERT_EQ(mp3.error, "");
    EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0);
    EXPECT_GE(mp3.encoderDelay, 0) << "the Info tag is not found after the ID3v2 tag";
    EXPECT_EQ(mp3.startsWithId3v2, !c.expected.empty());
    Frames ours = mp3.id3;
    ours.erase("TSSE");
    ours.erase("TLEN");
    EXPECT_EQ(ours, c.expected);
    if (!c.expected.empty()) {
        EXPECT_TRUE(mp3.id3.contains("TLEN"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Tags,
    testing::Values(
        TagCase{"FlacEveryField", flac, "a.flac", everyField, everyFrame, {}},
        TagCase{"OggVorbisEveryField", vorbis, "a.ogg", everyField, everyFrame, {}},
        TagCase{"WavInfoEveryField", wav, "a.wav", everyField, everyFrame, {}},
        // What AIFF keeps of them in libsndfile: name, author and annotation.
        TagCase{"AiffWhatItHolds",
                aiff,
                "a.aiff",
                everyField,
                {{"TIT2", "Night Train"},
                 {"TPE1", "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
                 {"COMM", "Recorded live"}},
                {}},
        TagCase{"FlacTitleOnly", flac, "t.flac", {{SF_STR_TITLE, "Only"}}, {{"TIT2", "Only"}}, {}},
        TagCase{"FlacWithoutTagsHasNoTag", flac, "plain.flac", {}, {}, {}},
        TagCase{"WavWithoutTagsHasNoTag", wav, "plain.wav", {}, {}, {}},
        TagCase{"YearAloneAndTrackAlone",
                vorbis,
                "y.ogg",
                {{SF_STR_DATE, "1999"}, {SF_STR_TRACKNUMBER, " 07 "}},
                {{"TYER", "1999"}, {"TRCK", "07"}},
                {}},
        TagCase{"DateWithTime",
                flac,
                "d.flac",
                {{SF_STR_DATE, "2021-11-02T09:30:15"}},
                {{"TYER", "2021"}, {"TDAT", "0211"}, {"TIME", "0930"}},
                {}},
        TagCase{"NonBmpCharacters",
                flac,
                "e.flac",
                {{SF_STR_TITLE, "Smile \xf0\x9f\x98\x80"}},
                {{"TIT2", "Smile \xf0\x9f\x98\x80"}},
                {}},
        TagCase{"GenreNumber", flac, "g.flac", {{SF_STR_GENRE, "8"}}, {{"TCON", "Jazz"}}, {}},
        // RIFF INFO text has no defined encoding: what is not UTF-8 is Latin-1.
        TagCase{"WavLatin1Title",
                wav,
                "l.wav",
                {{SF_STR_TITLE, "Caf\xe9 Cr\xe8me"}},
                {{"TIT2", "Caf\xc3\xa9 Cr\xc3\xa8me"}},
                {}},
        // Bad input: the MP3 is written with what can be carried, and a warning says what is not. (libFLAC
        // refuses to write text that is not UTF-8; Ogg Vorbis takes it.)
        TagCase{"TrackNotANumber",
                flac,
                "n.flac",
                {{SF_STR_TITLE, "Kept"}, {SF_STR_TRACKNUMBER, "three"}},
                {{"TIT2", "Kept"}},
                {"track number 'three' is not a number; left out"}},
        TagCase{"DateWithoutYear",
                vorbis,
                "w.ogg",
                {{SF_STR_DATE, "last summer"}, {SF_STR_ARTIST, "Kept"}},
                {{"TPE1", "Kept"}},
                {"date 'last summer' does not start with a year; left out"}},
        TagCase{"DateWithSomethingAfter",
                flac,
                "x.flac",
                {{SF_STR_DATE, "2020-01-02 (remaster)"}},
                {{"TYER", "2020"}, {"TDAT", "0201"}},
                {"' (remaster)' left out"}},
        TagCase{"OggTextThatIsNotUtf8",
                vorbis,
                "b.ogg",
                {{SF_STR_TITLE, "Bad\xff\xfe Text"}, {SF_STR_ALBUM, "\xc3\x28ok"}},
                {{"TIT2", "Bad Text"}, {"TALB", "(ok"}},
                {"title: 2 bytes that are not UTF-8 left out", "album: 1 byte that is not UTF-8 left out"}},
        TagCase{"UnknownGenreNumber",
                flac,
                "u.flac",
                {{SF_STR_GENRE, "300"}, {SF_STR_TITLE, "Kept"}},
                {{"TIT2", "Kept"}},
                {"genre '300' is no genre LAME knows; left out"}},
        // Long text that ID3v2 holds is carried whole.
        TagCase{"LongComment",
                flac,
                "c.flac",
                {{SF_STR_COMMENT, std::string(300000, 'c')}},
                {{"COMM", std::string(300000, 'c')}},
                {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Formats that are encoded in segments on several threads get the same tag, before the joined stream,
// and the same file as one thread writes.
TEST(TagsOfAFile, SurviveSegmentParallelEncoding)
{
    const gogotest::TempDir dir;
    for (const auto& [format, name] : {std::pair{wav, "long.wav"}, std::pair{aiff, "long.aiff"}}) {
        const std::string input = dir / name;
        const sf_count_t frames = gogotest::writeWav(input, {format, 2, 44100, 12.0, 0.5, 0.5, everyField});
        const std::string serial = dir / "serial.mp3";
        const std::string parallel = dir / "parallel.mp3";
        ASSERT_EQ(gogotest::runGogo({"--threads", "1", input, serial}).status, 0);
        const gogotest::RunResult result = gogotest::runGogo({"--threads", "4", input, parallel});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(gogotest::readFile(serial) == gogotest::readFile(parallel)) << name;
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(parallel);
        ASSERT_EQ(mp3.error, "");
        EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0);
        Frames ours = mp3.id3;
        ours.erase("TSSE");
        ours.erase("TLEN");
        if (format == aiff)
            EXPECT_EQ(ours, (Frames{{"TIT2", "Night Train"},
                                    {"TPE1", "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
                                    {"COMM", "Recorded live"}}));
        else
            EXPECT_EQ(ours, everyFrame);
    }
}

// libsndfile writes a WAV title of 10 kB but cannot read it back: the file's metadata is unreadable.
TEST(TagsOfAFile, ThatCannotBeReadLeaveTheMp3WithoutOne)
{
    const gogotest::TempDir dir;
    const std::string input = dir / "u.wav";
    gogotest::writeWav(input, {wav, 2, 44100, 1.0, 0.5, 0.5, {{SF_STR_TITLE, std::string(10000, 't')}}});
    SF_INFO info{};
    SNDFILE* check = sf_open(input.c_str(), SFM_READ, &info);
    ASSERT_NE(check, nullptr);
    const bool readable = sf_get_string(check, SF_STR_TITLE) != nullptr;
    sf_close(check);
    if (readable)
        GTEST_SKIP() << "this libsndfile reads the long title back";

    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.errLines().front(),
              "gogo: warning: " + input + ": its metadata cannot be read; the MP3 has no tag from it");
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(dir / "u.mp3");
    EXPECT_EQ(mp3.error, "");
    EXPECT_FALSE(mp3.startsWithId3v2);
}

// What no ID3v2 tag can hold (it is at most 2^28 - 1 bytes) is cut at a character, never inside one.
TEST(TagsOfAFile, BeyondWhatId3v2HoldsAreCut)
{
    gogo::SourceTags tags;
    tags.utf8 = true;
    tags.fields = {{gogo::TagField::Title, std::string(300, 't')},
                   {gogo::TagField::Album, "\xe2\x82\xac" + std::string(10, 'a')},
                   {gogo::TagField::Comment, std::string(2000, 'c')}};
    const gogo::PreparedTag tag = gogo::prepareTag(tags, 1000);
    ASSERT_EQ(tag.frames.size(), 3u);
    EXPECT_EQ(tag.frames[1].text.size(), 11u); // short ones stay whole
    size_t total = 10 + 138;
    for (const gogo::Id3Frame& frame : tag.frames)
        total += 10 + 1 + frame.text.size() + (frame.id == "COMM" ? 4 : 0) +
                 (frame.id == "TALB" ? frame.text.size() + 2 : 0);
    EXPECT_LE(total, 1000u);
    EXPECT_GT(total, 900u) << "cut more than needed";
    EXPECT_LT(tag.frames[2].text.size(), 2000u);
    ASSERT_FALSE(tag.warnings.empty());
    EXPECT_NE(tag.warnings.back().find("comment: cut from 2000 to"), std::string::npos)
        << tag.warnings.back();

    // A limit below what LAME writes of its own leaves nothing of ours.
    EXPECT_TRUE(gogo::prepareTag(tags, 0).frames.empty());
    // Within the limit nothing is cut.
    EXPECT_TRUE(gogo::prepareTag(tags).warnings.empty());
}

// Truncated files of every format fail before anything is written, and -delete keeps them.
struct TruncatedCase {
    const char* name;
    int format;
    const char* inputName;
    double keep; // the part of the file kept, or 0 to cut an Ogg file after its next to last page
};

void PrintTo(const TruncatedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Truncated : public testing::TestWithParam<TruncatedCase> {};

TEST_P(Truncated, FailsAndKeepsTheInput)
{
    const TruncatedCase& c = GetParam();
    const gogotest::TempDir dir;
    const std::string input = dir / c.inputName;
    gogotest::writeWav(input, {c.format, 2, 44100, 3.0});
    std::string content = gogotest::readFile(input);
    if (c.keep > 0) {
        content.resize(size_t(double(content.size()) * c.keep));
    } else {
        const size_t lastPage = content.rfind("OggS");
        ASSERT_NE(lastPage, std::string::npos);
        content.resize(lastPage);
    }
    gogotest::writeFile(input, content);
    const auto before = gogotest::snapshot(dir.path());

    const gogotest::RunResult result = gogotest::runGogo({"-delete", input});
    EXPECT_EQ(result.status, 1) << result.err;
    std::vector<std::string> lines = result.errLines();
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("progress "); });
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("gogo: " + input + ": truncated: ")) << lines[0];
    EXPECT_EQ(gogotest::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Encoder, Truncated,
    testing::Values(TruncatedCase{"Flac", flac, "t.flac", 0.6}, TruncatedCase{"Aiff", aiff, "t.aiff", 0.6},
                    TruncatedCase{"OggVorbisInsideAPage", vorbis, "t.ogg", 0.6},
                    TruncatedCase{"OggVorbisAtAPage", vorbis, "t.ogg", 0},
                    TruncatedCase{"Wave64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, "t.w64", 0.6},
                    TruncatedCase{"Au", SF_FORMAT_AU | SF_FORMAT_PCM_16, "t.au", 0.6},
                    TruncatedCase{"Caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, "t.caf", 0.6},
                    TruncatedCase{"Rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "t.rf64", 0.6},
                    TruncatedCase{"Wav", wav, "t.wav", 0.6}),
    [](const auto& p) { return std::string(p.param.name); });

// Whole files of those formats are encoded, under the name the shared rule gives.
TEST(Formats, WholeFilesAreEncodedUnderTheirMp3Name)
{
    const gogotest::TempDir dir;
    const std::pair<int, const char*> cases[] = {
        {flac, "f.flac"},
        {vorbis, "v.oga"},
        {SF_FORMAT_OGG | SF_FORMAT_OPUS, "o.opus"},
        {aiff, "a.AIF"},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_24, "w.w64"},
        {SF_FORMAT_AU | SF_FORMAT_ULAW, "u.au"},
        {SF_FORMAT_CAF | SF_FORMAT_ALAC_16, "c.caf"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "notes.txt"},
    };
    for (const auto& [format, name] : cases) {
        const std::string input = dir / name;
        const sf_count_t frames = gogotest::writeWav(input, {format, 2, 48000, 1.0});
        const gogotest::RunResult result = gogotest::runGogo({"-delete", input});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        const std::string output = dir / soundformats::mp3FileName(name, format);
        EXPECT_EQ(result.errLines().back(), "wrote " + output);
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
        EXPECT_EQ(mp3.error, "") << name;
        EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0) << name;
        EXPECT_FALSE(fs::exists(input)) << name;
    }
}

// Some taggers append an ID3v1 tag to Ogg files; libsndfile then cannot tell the length, but reads
// every sample, and the file is whole.
TEST(Formats, OggWithATagAfterItsLastPageIsWhole)
{
    const gogotest::TempDir dir;
    const std::string input = dir / "tagged.ogg";
    const sf_count_t frames = gogotest::writeWav(input, {vorbis, 2, 44100, 1.0});
    gogotest::writeFile(input, gogotest::readFile(input) + "TAG" + std::string(125, ' '));
    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> progress = result.errLines();
    progress.pop_back();
    ASSERT_EQ(progress.size(), 100u) << result.err;
    EXPECT_EQ(progress.back(), "progress 100%");
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(dir / "tagged.mp3");
    EXPECT_EQ(mp3.error, "");
    EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0);
}

TEST(Formats, HelpListsWhatLibsndfileReads)
{
    const gogotest::RunResult result = gogotest::runGogo({"--help"});
    ASSERT_EQ(result.status, 0);
    for (const soundformats::SoundFormat& format : soundformats::readableFormats()) {
        EXPECT_NE(result.out.find("  " + format.name + " "), std::string::npos) << format.name;
        for (const std::string& extension : format.extensions)
            EXPECT_NE(result.out.find(" ." + extension), std::string::npos) << extension;
    }
    EXPECT_EQ(result.out.find("RAW (header-less)"), std::string::npos);
}

} // namespace
