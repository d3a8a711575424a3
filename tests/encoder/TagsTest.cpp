// Sound files beyond WAV: every format libsndfile reads is encoded, cut-short files of each fail, and
// the source's tags reach the MP3's ID3v2 tag, read back with libmpg123, TagLib and mutagen.
#include "ChapterGuard.h"
#include "EncoderTestSupport.h"
#include "EveryComment.h"
#include "Id3Tag.h"
#include "Id3Values.h"
#include "MetadataProbe.h"
#include "SoundFormats.h"
#include "Utf8.h"

#include <aifffile.h>
#include <attachedpictureframe.h>
#include <commentsframe.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <flacfile.h>
#include <gtest/gtest.h>
#include <id3v2tag.h>
#include <mpegfile.h>
#include <opusfile.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <textidentificationframe.h>
#include <tpropertymap.h>
#include <tuple>
#include <uniquefileidentifierframe.h>
#include <unistd.h>
#include <unsynchronizedlyricsframe.h>
#include <urllinkframe.h>
#include <vorbisfile.h>
#include <wavfile.h>
#include <xiphcomment.h>

namespace fs = std::filesystem;
using gogotest::Tone;
using Frames = std::map<std::string, std::string>;
using Strings = std::vector<std::pair<int, std::string>>;

namespace {

// A libsndfile format is a container ORed with a sample encoding. Tests below compare whole
// values, as in format == wav, so a row has to use these constants for such a branch to be taken.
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

// What everyField turns into. ID3v2.3 has no single date frame: 2024-05-17 is split into TYER 2024
// and TDAT 1705, the day before the month. The keys are bare frame ids, as inspectMp3 gives them,
// unlike the longer keys of the two readers further down.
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

// One source file and what its MP3 has to hold. An empty expected means that the MP3 must have no
// ID3v2 tag at all, not an empty one.
struct TagCase {
    const char* name;
    int format;
    const char* inputName;
    Strings strings;
    Frames expected;                   // the frames of ours; LAME adds TSSE and TLEN
    std::vector<std::string> warnings; // a part of each warning line, in order
};

// GoogleTest finds this overload through the argument's type and prints the name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const TagCase& c, std::ostream* os)
{
    *os << c.name;
}

class Tags : public testing::TestWithParam<TagCase> {};

// Writes a tone with the row's strings, encodes it with the program itself, then checks the
// warnings, the audio and the tag in turn. The later checks depend on the earlier ones, so the
// exit status, the number of warnings and the reading of the MP3 are asserted and the rest is
// merely expected.
TEST_P(Tags, GoIntoTheId3v2Tag)
{
    const TagCase& c = GetParam();
    const gogotest::TempDir dir;
    const std::string input = dir / c.inputName;
    // The returned number of frames is kept as the length that the decoded MP3 is measured
    // against.
    const sf_count_t frames = gogotest::writeWav(input, {c.format, 2, 44100, 1.0, 0.5, 0.5, c.strings});
    const gogotest::RunResult result = gogotest::runGogo({"-o", dir.path(), input});
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<std::string> warnings;
    for (const std::string& line : result.errLines()) {
        // Standard error also carries progress lines and the final "wrote" line, so warnings are
        // picked by their prefix.
        if (line.starts_with("gogo: warning: "))
            warnings.push_back(line);
    }
    // Asserted because the loop below indexes both lists with the same i. It also makes a row
    // without warnings fail on an unexpected one.
    ASSERT_EQ(warnings.size(), c.warnings.size()) << result.err;
    for (size_t i = 0; i < warnings.size(); ++i) {
        // Each warning has to name the input file; the row gives just a part of the text that
        // follows.
        EXPECT_TRUE(warnings[i].starts_with("gogo: warning: " + input + ": ")) << warnings[i];
        EXPECT_NE(warnings[i].find(c.warnings[i]), std::string::npos) << warnings[i];
    }

    // Taking the stem is enough here because each row's extension belongs to its format. Where the
    // two disagree, mp3FileName decides the name.
    const std::string output = dir / (fs::path(c.inputName).stem().string() + ".mp3");
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
    ASSERT_EQ(mp3.error, "");
    // 1152 samples is one MPEG-1 Layer III frame, so the decoded length may be off by the padding
    // of a frame but not by more.
    EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0);
    EXPECT_GE(mp3.encoderDelay, 0) << "the Info tag is not found after the ID3v2 tag";
    EXPECT_EQ(mp3.startsWithId3v2, !c.expected.empty());
    // A copy is edited, so that mp3.id3 still has TLEN for the last check.
    Frames ours = mp3.id3;
    ours.erase("TSSE");
    ours.erase("TLEN");
    EXPECT_EQ(ours, c.expected);
    if (!c.expected.empty()) {
        // TLEN is required just where a tag is expected: a source without tags must not get one
        // merely to hold its length.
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
                {"genre '300' is no genre ID3 knows; left out"}},
        // Long text that ID3v2 holds is carried whole.
        TagCase{"LongComment",
                flac,
                "c.flac",
                {{SF_STR_COMMENT, std::string(300000, 'c')}},
                {{"COMM", std::string(gogo::fieldCharactersLimit, 'c')}},
                {"1 field cut to 65536 characters, the most one carries: comment (300000)"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Formats that are encoded in segments on several threads get the same tag, before the joined stream,
// and the same file as one thread writes.
TEST(TagsOfAFile, SurviveSegmentParallelEncoding)
{
    const gogotest::TempDir dir;
    // Both passes write to the same two output names, so each comparison has to be made before the
    // next pass replaces the files.
    for (const auto& [format, name] : {std::pair{wav, "long.wav"}, std::pair{aiff, "long.aiff"}}) {
        const std::string input = dir / name;
        const sf_count_t frames = gogotest::writeWav(input, {format, 2, 44100, 12.0, 0.5, 0.5, everyField});
        const std::string serial = dir / "serial.mp3";
        const std::string parallel = dir / "parallel.mp3";
        // The run with one thread is the reference that the run with four is compared to.
        ASSERT_EQ(gogotest::runGogo({"--threads", "1", input, serial}).status, 0);
        const gogotest::RunResult result = gogotest::runGogo({"--threads", "4", input, parallel});
        ASSERT_EQ(result.status, 0) << result.err;
        // EXPECT_TRUE on == keeps a failure from printing two whole MP3 files, which EXPECT_EQ
        // would do.
        EXPECT_TRUE(gogotest::readFile(serial) == gogotest::readFile(parallel)) << name;
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(parallel);
        ASSERT_EQ(mp3.error, "");
        EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0);
        Frames ours = mp3.id3;
        ours.erase("TSSE");
        ours.erase("TLEN");
        // AIFF is held to the three fields that libsndfile stores in it, as in the AiffWhatItHolds
        // row above.
        if (format == aiff)
            EXPECT_EQ(ours, (Frames{{"TIT2", "Night Train"},
                                    {"TPE1", "S\xc3\xb8ren \xc3\x85str\xc3\xb6m"},
                                    {"COMM", "Recorded live"}}));
        else
            EXPECT_EQ(ours, everyFrame);
    }
}

// A title of 10 kB, which libsndfile writes into a WAV file but cannot read back, is read with TagLib.
TEST(TagsOfAFile, ThatLibsndfileCannotReadAreReadWithTagLib)
{
    const gogotest::TempDir dir;
    const std::string input = dir / "u.wav";
    const std::string title(10000, 't');
    gogotest::writeWav(input, {wav, 2, 44100, 1.0, 0.5, 0.5, {{SF_STR_TITLE, title}}});
    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    // Falling back to the other reader is not a loss, so it must not be reported as one.
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
    // The whole title is compared, so one cut at some buffer size would fail here.
    EXPECT_EQ(gogotest::inspectMp3(dir / "u.mp3").id3["TIT2"], title);
}

// Metadata TagLib finds broken (here a FLAC file's metadata block that is empty, which libFLAC skips)
// gives the MP3 without a tag and one warning.
TEST(TagsOfAFile, ThatTagLibCannotReadLeaveTheMp3WithoutOne)
{
    const gogotest::TempDir dir;
    const std::string input = dir / "b.flac";
    gogotest::writeWav(input, {flac, 2, 44100, 1.0, 0.5, 0.5, {{SF_STR_TITLE, "Lost"}}});
    std::string content = gogotest::readFile(input);
    // After the marker fLaC comes the header of the first block. Its first byte is 0 when the
    // block is STREAMINFO and the flag for the last block is not set. That flag matters: a block
    // inserted after a last block would be taken for audio. The length 5 is passed because the
    // string ends in a NUL.
    ASSERT_EQ(content.substr(0, 5), std::string("fLaC\x00", 5)) << "a STREAMINFO that is not the last block";
    // The offset is 42: 4 bytes of marker, 4 of block header and 34 of STREAMINFO, which has to
    // stay the first block. The inserted header has a length of 0 and no last-block flag, so the
    // blocks after it are still reached.
    content.insert(4 + 4 + 34, std::string("\x0a\x00\x00\x00", 4));
    gogotest::writeFile(input, content);

    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> warnings = result.errLines();
    // What is left is compared as a whole list, so a second warning about the same file fails as
    // well.
    std::erase_if(warnings, [](const std::string& line) { return !line.starts_with("gogo: warning: "); });
    EXPECT_EQ(warnings,
              std::vector<std::string>{"gogo: warning: " + input +
                                       ": its metadata cannot be read; the MP3 has no tag from it"});
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(dir / "b.mp3");
    EXPECT_EQ(mp3.error, "");
    // One second at 44100 Hz: the music has to be complete even though the title is lost.
    EXPECT_NEAR(double(mp3.decodedFrames), 44100.0, 1152.0);
    EXPECT_FALSE(mp3.startsWithId3v2);
}

// Gives data that begins like a picture file and goes on with a pattern; nothing here needs it to
// decode. i * 7 alone would repeat after 256 bytes, and i / 251 shifts it: index 44 gives 52 and
// index 300 gives 53. A block that is lost or moved therefore changes the digest. A start longer
// than size is returned unchanged.
std::string pictureBytes(const std::string& start, size_t size)
{
    std::string data = start;
    for (size_t i = data.size(); i < size; ++i)
        data += char(i * 7 + i / 251);
    return data;
}

// The two covers differ in signature and in size, so a mix-up of the pictures shows in the digest.
const std::string frontCover = pictureBytes("\x89PNG\r\n\x1a\n", 3000);
const std::string backCover = pictureBytes("\xff\xd8\xff\xe0", 2000);

// The picture is allocated with new because addPicture takes ownership of it. Each result must go
// to exactly one file or comment, which deletes it, so the callers make a new one for each call.
TagLib::FLAC::Picture* flacPicture(int type, const char* mime, const char* description,
                                   const std::string& data)
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::Type(type));
    picture->setMimeType(mime);
    picture->setDescription(description);
    // The size is passed because the data contains NUL bytes, at which a C string would end.
    picture->setData(TagLib::ByteVector(data.data(), unsigned(data.size())));
    return picture;
}

// FLAC carries the cover in a picture block, Ogg in a METADATA_BLOCK_PICTURE comment.
void tagEveryField(const std::string& path, int format)
{
    // The container alone decides the branch, so the encoding bits are masked off first.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        TagLib::FLAC::File file(path.c_str());
        // The argument true creates the Xiph comment when the file has none yet.
        addEveryComment(file.xiphComment(true));
        // Picture types 3 and 4 are the front and the back cover, in FLAC as in ID3v2. The second
        // picture has an empty description, which later gives the key "APIC:".
        file.addPicture(flacPicture(3, "image/png", "Cover", frontCover));
        file.addPicture(flacPicture(4, "image/jpeg", "", backCover));
        // A failed assertion leaves this function but not the test that called it. The file object
        // closes the file as it goes out of scope, before the program is run on it.
        ASSERT_TRUE(file.save());
    } else {
        TagLib::Ogg::Vorbis::File file(path.c_str());
        addEveryComment(file.tag());
        file.tag()->addPicture(flacPicture(3, "image/png", "Cover", frontCover));
        file.tag()->addPicture(flacPicture(4, "image/jpeg", "", backCover));
        ASSERT_TRUE(file.save());
    }
}

// What a picture's data is compared by: its size and FNV-1a hash.
std::string digest(const std::string& data)
{
    // Multiplication in uint64_t wraps at 2^64, which the Python version below imitates with a
    // modulo. The cast to uint8_t is needed because char may be signed: a byte such as 0xff would
    // otherwise be extended to 64 bits and give a hash other than Python's.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : data)
        hash = (hash ^ uint8_t(c)) * 1099511628211ull;
    return std::to_string(data.size()) + ":" + std::to_string(hash);
}

// Turns two hex digits at a time into a byte, so "4a6f" becomes "Jo". An odd digit at the end is
// ignored, and std::stoi throws on a pair that does not start with a hex digit.
std::string unhex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// The frames as both readers name them: the frame id, then (as mutagen keys them) a TXXX's and an
// APIC's description, a comment's description and language, a UFID's owner. A picture reads as its
// type, MIME type and data; several text values as lines.
Frames readWithTagLib(const std::string& path, int& version, std::string& artistEncoding)
{
    Frames frames;
    TagLib::MPEG::File file(path.c_str());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    if (!tag)
        return frames;
    version = int(tag->header()->majorVersion());
    const auto text = [](const TagLib::String& s) { return s.to8Bit(true); };
    for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
        const std::string id(frame->frameID().data(), 4);
        if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            TagLib::StringList values = user->fieldList();
            values.erase(values.begin());
            frames["TXXX:" + text(user->description())] = text(values.toString("\n"));
        } else if (auto* words = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            frames[id] = text(words->fieldList().toString("\n"));
            if (id == "TPE1")
                artistEncoding = words->textEncoding() == TagLib::String::UTF16 ? "UTF-16" : "other";
        } else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            frames["COMM:" + text(comment->description()) + ":" +
                   std::string(comment->language().data(), comment->language().size())] =
                text(comment->text());
        } else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            frames["USLT:" + text(lyrics->description()) + ":" +
                   std::string(lyrics->language().data(), lyrics->language().size())] = text(lyrics->text());
        } else if (auto* url = dynamic_cast<TagLib::ID3v2::UrlLinkFrame*>(frame)) {
            frames[id] = text(url->url());
        } else if (auto* ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame)) {
            frames["UFID:" + text(ufid->owner())] =
                std::string(ufid->identifier().data(), ufid->identifier().size());
        } else if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            frames["APIC:" + text(picture->description())] =
                std::to_string(int(picture->type())) + " " + text(picture->mimeType()) + " " +
                digest(std::string(picture->picture().data(), picture->picture().size()));
        } else {
            frames[id] = "?";
        }
    }
    return frames;
}

Frames readWithMutagen(const std::string& path, int& version, std::string& artistEncoding)
{
    const std::string script = R"(
import sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False)
print("version", tag.version[1])
for key, frame in tag.items():
    name = type(frame).__name__
    if name == "APIC":
        h = 14695981039346656037
        for b in frame.data:
            h = ((h ^ b) * 1099511628211) % (1 << 64)
        value = "%d %s %d:%d" % (frame.type, frame.mime, len(frame.data), h)
    elif name == "UFID":
        value = frame.data.decode()
    elif name == "USLT":
        value = frame.text
    elif name == "IPLS":
        value = "\n".join(role + "\n" + person for role, person in frame.people)
    elif name.startswith("W"):
        value = frame.url
    else:
        value = "\n".join(str(t) for t in frame.text)
    if name == "TPE1":
        print("encoding", "UTF-16" if frame.encoding == 1 else "other")
    print("frame", key.encode().hex(), value.encode().hex())
)";
    const std::string scriptPath = path + ".py";
    gogotest::writeFile(scriptPath, script);
    FILE* pipe = popen(("/usr/bin/python3 " + scriptPath + " " + path).c_str(), "r");
    Frames frames;
    if (!pipe)
        return frames;
    char line[1 << 16];
    std::string all;
    size_t n;
    while ((n = fread(line, 1, sizeof line, pipe)) > 0)
        all.append(line, n);
    EXPECT_EQ(pclose(pipe), 0) << all;
    std::istringstream lines(all);
    std::string word;
    while (lines >> word) {
        if (word == "version") {
            lines >> version;
        } else if (word == "encoding") {
            lines >> artistEncoding;
        } else {
            std::string key, value;
            lines >> key >> value;
            frames[unhex(key)] = unhex(value);
        }
    }
    return frames;
}

class EveryField : public testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(EveryField, ReachesTheMp3AsTagLibAndMutagenReadIt)
{
    const auto [format, name] = GetParam();
    const gogotest::TempDir dir;
    const std::string input = dir / name;
    gogotest::writeWav(input, {format, 2, 44100, 1.0});
    tagEveryField(input, format);
    const std::string output = dir / "out.mp3";
    const gogotest::RunResult result = gogotest::runGogo({input, output});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;

    const Frames expected = {
        {"TIT2", "Night Train"},
        // ID3v2.3 separates several values with "/"
        {"TPE1", "S\xc3\xb8ren \xc3\x85str\xc3\xb6m/\xe5\xa4\x9c\xe8\xa1\x8c Band"},
        {"TALB", "\xe5\xa4\x9c\xe8\xa1\x8c\xe5\x88\x97\xe8\xbb\x8a \xe2\x82\xac"},
        {"TPE2", "Various Artists"},
        {"TRCK", "3/12"},
        {"TPOS", "1/2"},
        {"TYER", "2024"},
        {"TDAT", "1705"},
        {"TCON", "Jazz/Fusion"},
        {"TCOM", "Clara Schumann"},
        {"COMM::XXX", "Recorded live"},
        {"TBPM", "120"},
        {"TCMP", "1"},
        {"TXXX:replaygain_track_gain", "-6.54 dB"},
        {"TXXX:replaygain_track_peak", "0.988547"},
        {"TXXX:replaygain_album_gain", "-7.01 dB"},
        {"TXXX:replaygain_album_peak", "1.000000"},
        {"UFID:http://musicbrainz.org", "0b3c5a1e-1c1d-4f0e-9a63-6f0f7b8f3a11"},
        {"TXXX:MusicBrainz Release Track Id", "7d1e4f52-3b3a-4c7e-8e36-0e0c2b1f9a22"},
        {"TXXX:MusicBrainz Album Id", "5f6b1c3e-2a4d-4e8f-9b7a-1c2d3e4f5a33"},
        {"TXXX:MusicBrainz Artist Id",
         "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c44/b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d55"},
        {"TXXX:MusicBrainz Album Artist Id", "89ad4ac3-39f7-470e-963a-56509c546377"},
        {"TXXX:MusicBrainz Release Group Id", "c3d4e5f6-a7b8-4c9d-0e1f-2a3b4c5d6e66"},
        {"TXXX:MusicBrainz Work Id", "d4e5f6a7-b8c9-4d0e-1f2a-3b4c5d6e7f77"},
        {"USLT::XXX", "Night train, carry me home\n\xd0\xbd\xd0\xbe\xd1\x87\xd1\x8c"},
        {"TSRC", "GBAYE2400123"},
        {"TPUB", "Blue Rails Records"},
        {"TPE3", "Marin Alsop"},
        {"TCOP", "2024 Blue Rails"},
        {"TPE4", "DJ N\xc3\xa4"
                 "cht"},
        {"TORY", "1998"},
        {"IPLS", "performer\nAnn Lee (guitar)\nproducer\nBob Ma"},
        {"TEXT", "Sam Roe"},
        {"TIT3", "Live at the depot"},
        {"TIT1", "Trains"},
        {"TMED", "CD"},
        {"TLEN", "1000"},
        {"APIC:Cover", "3 image/png " + digest(frontCover)},
        {"APIC:", "4 image/jpeg " + digest(backCover)},
    };
    for (const auto& reader : {readWithTagLib, readWithMutagen}) {
        int version = 0;
        std::string artistEncoding;
        Frames frames = reader(output, version, artistEncoding);
        EXPECT_TRUE(frames["TSSE"].starts_with("LAME ")) << frames["TSSE"];
        frames.erase("TSSE");
        Frames want = expected;
        if (reader == readWithTagLib) { // which reads ID3v2.3's year and date as one, and keeps TDAT unread
            want.erase("TYER");
            want["TDAT"] = "?";
            want["TDRC"] = "2024-05-17";
            // and ID3v2.3's original year and people as ID3v2.4's frames
            want.erase("TORY");
            want["TDOR"] = "1998";
            want["TIPL"] = want["IPLS"];
            want.erase("IPLS");
        }
        EXPECT_EQ(frames, want);
        EXPECT_EQ(version, 3);
        EXPECT_EQ(artistEncoding, "UTF-16");
    }
    // The music after the tag is the untagged file's.
    const std::string plain = dir / "plain";
    gogotest::writeWav(plain + ".flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 1.0});
    ASSERT_EQ(gogotest::runGogo({plain + ".flac", plain + ".mp3"}).status, 0);
    const std::string tagged = gogotest::readFile(output);
    const std::string untagged = gogotest::readFile(plain + ".mp3");
    ASSERT_GT(tagged.size(), untagged.size());
    if (format == flac) {
        EXPECT_TRUE(tagged.substr(tagged.size() - untagged.size()) == untagged);
    }
}

INSTANTIATE_TEST_SUITE_P(Encoder, EveryField,
                         testing::Values(std::pair{flac, "every.flac"}, std::pair{vorbis, "every.ogg"}),
                         [](const auto& p) {
                             // The suffix of a test name may hold only letters, digits and
                             // underscores, so the file name with its dot cannot serve.
                             return std::string(p.param.first == flac ? "Flac" : "OggVorbis");
                         });

// WAV and AIFF files carry ID3v2 tags in a chunk, MP3 files before their frames (here ID3v2.4, whose
// values are separated by NUL): their fields and pictures reach the MP3 as well, and WAV's INFO fills
// in what the ID3 chunk lacks.
TEST(TagsOfAFile, FromId3TagsReachTheMp3)
{
    const gogotest::TempDir dir;
    // Fills any ID3v2 tag in the same way, whichever container holds it. No title is set, which
    // leaves that field open for WAV's INFO chunk.
    const auto tag = [](TagLib::ID3v2::Tag* id3) {
        TagLib::PropertyMap properties;
        properties["ARTIST"] = TagLib::StringList("One").append("Two");
        properties["ALBUMARTIST"] = TagLib::StringList("Band");
        properties["REPLAYGAIN_TRACK_GAIN"] = TagLib::StringList("-3.20 dB");
        id3->setProperties(properties);
        auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setMimeType("image/png");
        picture->setPicture(TagLib::ByteVector(frontCover.data(), unsigned(frontCover.size())));
        // The tag takes ownership of the frame and deletes it, so it must not be deleted here.
        id3->addFrame(picture);
    };
    const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    for (const auto& [format, name] :
         {std::pair{wav, "id3.wav"}, std::pair{aiff, "id3.aiff"}, std::pair{mp3, "id3.mp3"}}) {
        const std::string input = dir / name;
        // The MP3 source is made with the program itself from an untagged WAV file, and the tag is
        // added afterwards. That gives a real stream behind an ID3v2 tag.
        if (format == mp3) {
            gogotest::writeWav(input + ".wav", {wav, 2, 44100, 0.5});
            ASSERT_EQ(gogotest::runGogo({input + ".wav", input}).status, 0);
            TagLib::MPEG::File file(input.c_str());
            // The new MP3 has no tag, so true is needed to create one; otherwise the pointer could
            // be null.
            tag(file.ID3v2Tag(true));
            ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2));
        } else {
            gogotest::writeWav(input, {format, 2, 44100, 0.5});
        }
        if (format == wav) {
            TagLib::RIFF::WAV::File file(input.c_str());
            tag(file.ID3v2Tag());
            // The title is in INFO alone. It reaches the MP3 if the two tags are merged, and is
            // lost if INFO is dropped once an ID3 chunk is found.
            file.InfoTag()->setTitle("From INFO");
            ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::AllTags));
        } else if (format == aiff) {
            TagLib::RIFF::AIFF::File file(input.c_str());
            tag(file.tag());
            ASSERT_TRUE(file.save());
        }
        // The output is named explicitly because the default for id3.wav and id3.aiff would be
        // id3.mp3, which is also the name of the third input.
        const std::string output = input + ".mp3";
        const gogotest::RunResult result = gogotest::runGogo({input, output});
        ASSERT_EQ(result.status, 0) << result.err;
        int version = 0;
        std::string encoding;
        Frames frames = readWithMutagen(output, version, encoding);
        frames.erase("TSSE");
        // TLEN is 500 for half a second, and the picture has an empty description, hence the key
        // "APIC:".
        Frames expected = {{"TPE1", "One/Two"},
                           {"TPE2", "Band"},
                           {"TXXX:replaygain_track_gain", "-3.20 dB"},
                           {"TLEN", "500"},
                           {"APIC:", "3 image/png " + digest(frontCover)}};
        // The other two sources have no title, and a TIT2 frame there would be an error.
        if (format == wav)
            expected["TIT2"] = "From INFO";
        EXPECT_EQ(frames, expected) << name;
    }
}

// The front cover goes whole; other pictures up to their limit in all, in order, and the rest each
// with a warning. ID3v2 allows one picture for each description.
TEST(TagsOfAFile, PicturesBesidesTheFrontCoverAreLimited)
{
    gogo::SourceTags tags;
    // One such picture fits into the limit, two together take six fifths of it and do not.
    const size_t big = gogo::otherPicturesLimit * 3 / 5;
    // Traced in order: type 4 uses three fifths of the limit, type 3 is twice the limit but is not
    // counted, type 5 would exceed it and is left out, and type 8 is small enough to follow.
    // Leaving one out does not end the search.
    tags.pictures = {{4, "image/jpeg", "", std::string(big, 'b')},
                     {3, "image/png", "", std::string(2 * gogo::otherPicturesLimit, 'f')},
                     {5, "image/jpeg", "", std::string(big, 'l')},
                     {8, "", "", "\xff\xd8small"}};
    const gogo::PreparedTag tag = gogo::prepareTag(tags);
    ASSERT_EQ(tag.pictures.size(), 3u);
    EXPECT_EQ(tag.pictures[0].type, 4);
    EXPECT_EQ(tag.pictures[1].type, 3);
    EXPECT_EQ(tag.pictures[2].type, 8);
    // The source gave no MIME type; it is worked out from the first bytes of the data.
    EXPECT_EQ(tag.pictures[2].mimeType, "image/jpeg");
    // All descriptions were empty. The first picture kept keeps its own, and the later ones are
    // numbered by their place among the kept pictures, so the one left out uses up no number.
    EXPECT_EQ(tag.pictures[0].description, U"");
    EXPECT_EQ(tag.pictures[1].description, U"(2)");
    EXPECT_EQ(tag.pictures[2].description, U"(3)");
    ASSERT_EQ(tag.warnings.size(), 1u);
    // The 614 kB is counted in units of 1024 bytes: three fifths of 1024 kB is 614.4.
    EXPECT_EQ(tag.warnings[0],
              "leaflet page picture of 614 kB left out: pictures besides the front cover are "
              "carried up to 1 MB in all");
}

// What no ID3v2 tag can hold (it is at most 2^28 - 1 bytes) is cut at a character, never inside one;
// the largest pictures go first.
TEST(TagsOfAFile, BeyondWhatId3v2HoldsAreCut)
{
    gogo::SourceTags tags;
    // The fields need about 23000 bytes and the picture 30000, against a limit of 10000. Dropping
    // the picture is not enough, so text has to be cut as well.
    tags.fields = {{"TITLE", {std::string(3000, 't')}},
                   {"ALBUM", {"\xe2\x82\xac" + std::string(10, 'a')}},
                   {"COMMENT", {std::string(20000, 'c')}}};
    tags.pictures = {{3, "image/png", "", std::string(30000, 'p')}};
    constexpr size_t limit = 10000;
    const gogo::PreparedTag tag = gogo::prepareTag(tags, limit);
    EXPECT_TRUE(tag.pictures.empty());
    ASSERT_EQ(tag.frames.size(), 3u);
    // The euro sign takes three bytes in UTF-8 but is one char32_t here.
    EXPECT_EQ(tag.frames[1].text, U"\u20ac" + std::u32string(10, 'a')); // short ones stay whole
    // The limit applies to the rendered tag with its headers and encoded text, so the size is
    // taken from the bytes that would be written.
    const size_t size = gogo::renderTag(tag).size();
    EXPECT_LE(size, limit);
    // Guards the other side: a tag cut to nothing would also be within the limit.
    EXPECT_GT(size, limit * 9 / 10) << "cut more than needed";
    // One warning for the picture and one for the comment. The title of 3000 characters has none,
    // so the cut falls on the longest text.
    ASSERT_EQ(tag.warnings.size(), 2u);
    EXPECT_EQ(tag.warnings[0], "front cover picture of 29 kB left out: more than an ID3v2 tag holds");
    EXPECT_TRUE(tag.warnings[1].starts_with("comment: cut from 20000 to ")) << tag.warnings[1];

    // A limit below what the tag's frame takes leaves nothing.
    EXPECT_TRUE(gogo::prepareTag(tags, 0).frames.empty());
    // Rendering a tag without frames has to give no bytes at all, not a bare header.
    EXPECT_TRUE(gogo::renderTag(gogo::prepareTag(tags, 0)).empty());
    // Within the limit nothing is cut.
    EXPECT_TRUE(gogo::prepareTag(tags).warnings.empty());
}

// Fields that hold one value by nature keep the first with a warning; numbers that are none are left
// out; totals join their numbers.
TEST(TagsOfAFile, NumbersAndSingleValues)
{
    // Fields carry the source's names with their values in order, and frames are the pairs of id
    // and text expected from them.
    struct Case {
        std::vector<std::pair<std::string, std::vector<std::string>>> fields;
        std::vector<std::pair<std::string, std::u32string>> frames;
        std::vector<std::string> warnings;
    };
    // A total in its own field is joined to the number, 4 and 9 giving 4/9, but one already in the
    // number wins: 4/10 stays despite a 9. A BPM of 127.6 is rounded to 128. A compilation flag of
    // 0 gives neither frame nor warning, as nothing is lost. In the genres 8 is looked up as Jazz,
    // Chanson is free text and 300 is dropped, which leaves Jazz/Chanson.
    const Case cases[] = {
        {{{"TRACKNUMBER", {"4", "5"}}},
         {{"TRCK", U"4"}},
         {"track number: 2 values; only the first, '4', kept"}},
        {{{"TRACKNUMBER", {"4"}}, {"TOTALTRACKS", {"9"}}}, {{"TRCK", U"4/9"}}, {}},
        {{{"TRACKNUMBER", {"4/10"}}, {"TRACKTOTAL", {"9"}}}, {{"TRCK", U"4/10"}}, {}},
        {{{"DISCNUMBER", {"2"}}, {"DISCTOTAL", {"two"}}},
         {{"TPOS", U"2"}},
         {"disc number total 'two' is not a number; left out"}},
        {{{"DISCNUMBER", {"A"}}}, {}, {"disc number 'A' is not a number; left out"}},
        {{{"BPM", {"127.6"}}}, {{"TBPM", U"128"}}, {}},
        {{{"BPM", {"fast"}}}, {}, {"BPM 'fast' is not a number; left out"}},
        {{{"COMPILATION", {"0"}}}, {}, {}},
        {{{"COMPILATION", {"true"}}}, {{"TCMP", U"1"}}, {}},
        {{{"GENRE", {"8", "Chanson", "300"}}},
         {{"TCON", U"Jazz/Chanson"}},
         {"genre '300' is no genre ID3 knows; left out"}},
        {{{"COMMENT", {"one", "two"}}}, {{"COMM", U"one\ntwo"}}, {}},
        {{{"DESCRIPTION", {"from Vorbis"}}}, {{"COMM", U"from Vorbis"}}, {}},
        {{{"ALBUM ARTIST", {"Band"}}}, {{"TPE2", U"Band"}}, {}},
    };
    for (const Case& c : cases) {
        gogo::SourceTags tags;
        tags.fields = c.fields;
        const gogo::PreparedTag tag = gogo::prepareTag(tags);
        std::vector<std::pair<std::string, std::u32string>> frames;
        for (const gogo::Id3Frame& frame : tag.frames)
            frames.emplace_back(frame.id, frame.text);
        // The lists are compared in order, and a row without frames also demands that none was
        // made. The first field's name identifies the row in a failure.
        EXPECT_EQ(frames, c.frames) << c.fields[0].first;
        EXPECT_EQ(tag.warnings, c.warnings) << c.fields[0].first;
    }
}

// The look without TagLib that decides whether to load it finds every file in which TagLib finds
// tags, and no tags where there are none.
TEST(TagsOfAFile, AreFoundWithoutTagLibWhereTagLibFindsThem)
{
    const gogotest::TempDir dir;
    struct Case {
        const char* name;
        int format;
        // A lambda without captures converts to this pointer; nullptr leaves the file as writeWav
        // made it.
        void (*tag)(const std::string&);
        bool tags;
    };
    // Tags are written one kind at a time, INFO apart from ID3 and a picture apart from comments,
    // so each place where tags can be is searched on its own.
    const Case cases[] = {
        {"plain.wav", wav, nullptr, false},
        {"plain.flac", flac, nullptr, false},
        {"plain.aiff", aiff, nullptr, false},
        {"info.wav", wav,
         [](const std::string& p) {
             TagLib::RIFF::WAV::File f(p.c_str());
             f.InfoTag()->setTitle("T");
             f.save(TagLib::RIFF::WAV::File::Info);
         },
         true},
        {"id3.wav", wav,
         [](const std::string& p) {
             TagLib::RIFF::WAV::File f(p.c_str());
             f.ID3v2Tag()->setArtist("A");
             f.save(TagLib::RIFF::WAV::File::ID3v2);
         },
         true},
        {"id3.aiff", aiff,
         [](const std::string& p) {
             TagLib::RIFF::AIFF::File f(p.c_str());
             f.tag()->setAlbum("B");
             f.save();
         },
         true},
        {"comment.flac", flac,
         [](const std::string& p) {
             TagLib::FLAC::File f(p.c_str());
             f.xiphComment(true)->addField("GENRE", "G");
             f.save();
         },
         true},
        {"picture.flac", flac,
         [](const std::string& p) {
             TagLib::FLAC::File f(p.c_str());
             f.addPicture(flacPicture(3, "image/png", "", frontCover));
             f.save();
         },
         true},
        {"comment.ogg", vorbis,
         [](const std::string& p) {
             TagLib::Ogg::Vorbis::File f(p.c_str());
             f.tag()->addField("ARTIST", "A");
             f.save();
         },
         true},
        {"plain.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, nullptr, false},
        {"comment.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS,
         [](const std::string& p) {
             TagLib::Ogg::Opus::File f(p.c_str());
             f.tag()->addField("TITLE", "T");
             f.save();
         },
         true},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        // 48000 Hz is used for all rows because Opus does not support 44100.
        gogotest::writeWav(path, {c.format, 2, 48000, 0.2});
        if (c.tag)
            c.tag(path);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Both functions get the same descriptor, one after the other, and leave it open: it is
        // closed at the end of the loop.
        const gogo::SourceTags tags = gogo::readSourceTags(fd, c.format);
        EXPECT_EQ(!tags.fields.empty() || !tags.pictures.empty(), c.tags) << c.name;
        // An answer of false for a tagged file would lose its tags, and true for a plain one would
        // load the reader for nothing, so both are errors here.
        EXPECT_EQ(gogo::mayHoldTags(fd, c.format), c.tags) << c.name;
        // A file without tags is not an unreadable one; the two must stay distinct, as the second
        // leads to a warning.
        EXPECT_FALSE(tags.unreadable) << c.name;
        close(fd);
    }
}

// Without the module that reads tags, a tagged source gives the MP3 without a tag and one warning,
// and an untagged one no warning at all.
TEST(TagsOfAFile, WithoutTheTagReaderTheMp3HasNoTag)
{
    const gogotest::TempDir dir;
    const std::string gogo = dir / "gogo";
    // The program is copied by itself into the empty directory, and this copy is expected to find
    // no tag reader to load.
    fs::copy_file(GOGO_PATH, gogo);
    for (const auto& [name, tone] :
         {std::pair{"t.flac", Tone{flac, 2, 44100, 0.5, 0.5, 0.5, {{SF_STR_TITLE, "Lost"}}}},
          std::pair{"p.wav", Tone{wav, 2, 44100, 0.5}}}) {
        const std::string input = dir / name;
        gogotest::writeWav(input, tone);
        const std::string err = dir / "err";
        // The copy is started through the shell, which sends its standard error to a file. A
        // result of 0 means that it ran and succeeded, even without the reader.
        ASSERT_EQ(std::system((gogo + " " + input + " " + input + ".mp3 2>" + err).c_str()), 0);
        std::vector<std::string> warnings;
        std::istringstream lines(gogotest::readFile(err));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("gogo: warning: "))
                warnings.push_back(line);
        }
        // The tone's own strings tell which of the two outcomes applies.
        if (tone.strings.empty()) {
            EXPECT_TRUE(warnings.empty()) << name;
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            // The text is compared up to the opening parenthesis, as the loader's reason after it
            // depends on the system.
            EXPECT_TRUE(warnings[0].starts_with("gogo: warning: " + input +
                                                ": its tags are left out: the tag reader cannot be loaded ("))
                << warnings[0];
        }
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(input + ".mp3");
        EXPECT_EQ(mp3.error, "");
        EXPECT_FALSE(mp3.startsWithId3v2);
    }
}

// Truncated files of every format fail before anything is written, and -delete keeps them.
struct TruncatedCase {
    const char* name;
    int format;
    const char* inputName;
    double keep; // the part of the file kept, or 0 to cut an Ogg file after its next to last page
};

// Serves the same purpose as the overload for TagCase: failures show the row's name.
void PrintTo(const TruncatedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Truncated : public testing::TestWithParam<TruncatedCase> {};

// The program is run with -delete, which removes the source after a success. A truncated file
// taken for a whole one would thus lose the user's original, so the test compares the directory
// before and after.
TEST_P(Truncated, FailsAndKeepsTheInput)
{
    const TruncatedCase& c = GetParam();
    const gogotest::TempDir dir;
    const std::string input = dir / c.inputName;
    gogotest::writeWav(input, {c.format, 2, 44100, 3.0});
    std::string content = gogotest::readFile(input);
    if (c.keep > 0) {
        // A cut at six tenths falls well inside the audio, past the headers, so the file still
        // opens as its format.
        content.resize(size_t(double(content.size()) * c.keep));
    } else {
        // Each Ogg page starts with OggS, so cutting at the last one leaves whole pages and no
        // damaged data. All that is missing is the page that ends the stream.
        const size_t lastPage = content.rfind("OggS");
        ASSERT_NE(lastPage, std::string::npos);
        content.resize(lastPage);
    }
    gogotest::writeFile(input, content);
    // The snapshot is taken after the cut and before the run, so it describes the truncated input
    // by itself.
    const auto before = gogotest::snapshot(dir.path());

    const gogotest::RunResult result = gogotest::runGogo({"-delete", input});
    EXPECT_EQ(result.status, 1) << result.err;
    std::vector<std::string> lines = result.errLines();
    // Progress may have been reported before the end of the data was reached, so those lines are
    // not counted.
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("progress "); });
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("gogo: " + input + ": truncated: ")) << lines[0];
    // Equal snapshots mean that no output or temporary file is left behind and that the input is
    // unchanged.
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
                    TruncatedCase{"Wav", wav, "t.wav", 0.6},
                    TruncatedCase{"Mp3WithAnInfoHeader", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "t.mp3",
                                  0.6}),
    [](const auto& p) { return std::string(p.param.name); });

// Whole files of those formats are encoded, under the name the shared rule gives.
TEST(Formats, WholeFilesAreEncodedUnderTheirMp3Name)
{
    const gogotest::TempDir dir;
    // The names test more than the formats: a.AIF has its extension in upper case, and notes.txt
    // is a WAV file whose extension stays, giving notes.txt.mp3.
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
        // The rate is 48000 Hz because the Opus row could not be written at 44100.
        const sf_count_t frames = gogotest::writeWav(input, {format, 2, 48000, 1.0});
        const gogotest::RunResult result = gogotest::runGogo({"-delete", input});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        // The expected name comes from the shared function and not from a table, so the program
        // and the function cannot drift apart unnoticed.
        const std::string output = dir / soundformats::mp3FileName(name, format);
        EXPECT_EQ(result.errLines().back(), "wrote " + output);
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
        EXPECT_EQ(mp3.error, "") << name;
        EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0) << name;
        // The counterpart of the Truncated test: after a complete encoding -delete does remove the
        // source.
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
    // An ID3v1 tag is 128 bytes long and starts with TAG, hence the 125 bytes of filling.
    gogotest::writeFile(input, gogotest::readFile(input) + "TAG" + std::string(125, ' '));
    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> progress = result.errLines();
    // The last line reports the written file. Without it exactly 100 progress lines must remain,
    // so a warning would be noticed too, and progress has to reach 100% although the length is not
    // known from libsndfile.
    progress.pop_back();
    ASSERT_EQ(progress.size(), 100u) << result.err;
    EXPECT_EQ(progress.back(), "progress 100%");
    const gogotest::Mp3Info mp3 = gogotest::inspectMp3(dir / "tagged.mp3");
    EXPECT_EQ(mp3.error, "");
    EXPECT_NEAR(double(mp3.decodedFrames), double(frames), 1152.0);
}

std::string bigEndian32(size_t n)
{
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

std::string littleEndian32(size_t n)
{
    return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

// An ID3v2.3 tag with a title and then CHAP frames nested `depth` deep, each in the one before.
std::string nestedChapters(size_t depth)
{
    std::string frames = "TIT2" + bigEndian32(5) + std::string(2, '\0') + std::string("\0Kept", 5);
    const std::string chapterBody = std::string("c\0", 2) + std::string(16, '\0');
    for (size_t level = 0; level < depth; ++level)
        frames += "CHAP" + bigEndian32(18 + (depth - 1 - level) * 28) + std::string(2, '\0') + chapterBody;
    const size_t n = frames.size();
    return std::string("ID3\3\0\0", 6) + char((n >> 21) & 0x7F) + char((n >> 14) & 0x7F) +
           char((n >> 7) & 0x7F) + char(n & 0x7F) + frames;
}

// The tag where each format keeps one: before an MP3's frames, in a WAV's or an AIFF's own chunk.
void putTag(const std::string& path, int format, const std::string& tag)
{
    std::string content = gogotest::readFile(path);
    if (format == wav || format == aiff) {
        const bool riff = format == wav;
        content += (riff ? "id3 " + littleEndian32(tag.size()) : "ID3 " + bigEndian32(tag.size())) + tag;
        if (tag.size() % 2)
            content += '\0';
        content.replace(4, 4, riff ? littleEndian32(content.size() - 8) : bigEndian32(content.size() - 8));
    } else {
        content = tag + content;
    }
    gogotest::writeFile(path, content);
}

// Chapters nested so deep that TagLib's recursion would overflow the stack are left out with one
// warning; the rest of the tag comes through.
TEST(TagsOfAFile, NestedChaptersAreLeftOut)
{
    const gogotest::TempDir dir;
    const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    gogotest::writeWav(dir / "plain.wav", {wav, 2, 44100, 0.5});
    ASSERT_EQ(gogotest::runGogo({dir / "plain.wav", dir / "plain.mp3"}).status, 0);
    for (const size_t depth : {20000u, 100000u}) {
        for (const auto& [format, extension] :
             {std::pair{wav, ".wav"}, std::pair{aiff, ".aiff"}, std::pair{mp3, ".mp3"}}) {
            const std::string input = dir / ("nested" + std::to_string(depth) + extension);
            if (format == mp3)
                fs::copy_file(dir / "plain.mp3", input);
            else
                gogotest::writeWav(input, {format, 2, 44100, 0.5});
            putTag(input, format, nestedChapters(depth));
            const std::string output = input + ".mp3";
            const gogotest::RunResult result = gogotest::runGogo({input, output});
            ASSERT_EQ(result.status, 0) << input << ": " << result.signal << " " << result.err;
            std::vector<std::string> warnings = result.errLines();
            std::erase_if(warnings,
                          [](const std::string& line) { return !line.starts_with("gogo: warning: "); });
            EXPECT_EQ(warnings,
                      std::vector<std::string>{"gogo: warning: " + input + ": " + std::to_string(depth - 1) +
                                               " chapters inside other chapters left out: a "
                                               "chapter holds only text and pictures"});
            EXPECT_EQ(gogotest::inspectMp3(output).id3["TIT2"], "Kept") << input;
        }
    }
}

struct Mp3Source {
    const char* name;
    int rate;
    bool lengthHeader; // lame's Xing/Info and LAME header; -t writes none
    bool vbr;
};

void PrintTo(const Mp3Source& c, std::ostream* os)
{
    *os << c.name;
}

class Mp3Sources : public testing::TestWithParam<Mp3Source> {};

// An MP3 is read to the last frame its decoder gives, with or without a header that gives its length
// (without one libsndfile guesses it from the size: a VBR file ran out long before or after it), in
// one piece and in segments.
TEST_P(Mp3Sources, AreEncodedToTheirDecodedLength)
{
    const Mp3Source& c = GetParam();
    const gogotest::TempDir dir;
    gogotest::writeWav(dir / "tone.wav", {wav, 2, c.rate, 3.3});
    std::vector<std::string> lame = {dir / "tone.wav", dir / "in.mp3"};
    if (!c.lengthHeader)
        lame.insert(lame.begin(), "-t");
    if (c.vbr)
        lame.insert(lame.begin(), {"-V", "4"});
    ASSERT_EQ(gogotest::runLame(lame), 0);
    const gogotest::Mp3Info source = gogotest::inspectMp3(dir / "in.mp3");
    ASSERT_EQ(source.error, "");
    ASSERT_EQ(source.encoderDelay >= 0, c.lengthHeader);
    for (const char* threads : {"1", "4"}) {
        const gogotest::RunResult result =
            gogotest::runGogo({"--threads", threads, dir / "in.mp3", dir / "out.mp3"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("warning"), std::string::npos) << result.err;
        const gogotest::Mp3Info out = gogotest::inspectMp3(dir / "out.mp3");
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.decodedFrames, source.decodedFrames) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Encoder, Mp3Sources,
                         testing::Values(Mp3Source{"CbrWithHeader44k", 44100, true, false},
                                         Mp3Source{"CbrWithoutHeader44k", 44100, false, false},
                                         Mp3Source{"VbrWithHeader44k", 44100, true, true},
                                         Mp3Source{"VbrWithoutHeader44k", 44100, false, true},
                                         Mp3Source{"CbrWithHeader22k", 22050, true, false},
                                         Mp3Source{"CbrWithoutHeader22k", 22050, false, false},
                                         Mp3Source{"VbrWithHeader22k", 22050, true, true},
                                         Mp3Source{"VbrWithoutHeader22k", 22050, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Debian's asc-music: MP3s at 22.05 kHz without a length header, as many encoders write them.
TEST(Formats, InstalledMp3sWithoutALengthHeaderAreEncodedWhole)
{
    const std::string folder = "/usr/share/games/asc/music";
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "asc-music is not installed";
    const gogotest::TempDir dir;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".mp3")
            continue;
        const std::string output = dir / entry.path().filename().string();
        const gogotest::RunResult result = gogotest::runGogo({entry.path().string(), output});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(gogotest::inspectMp3(output).decodedFrames,
                  gogotest::inspectMp3(entry.path()).decodedFrames)
            << entry.path();
    }
}

// A damaged comment packet (a vendor string longer than the packet, its page's checksum right) makes
// libvorbis and libopus refuse the stream: the file loses its tags with one warning, not its sound.
TEST(Formats, OggWithADamagedCommentKeepsItsSound)
{
    const gogotest::TempDir dir;
    for (const auto& [format, rate, packet, name] :
         {std::tuple{vorbis, 44100, std::string("\x03vorbis"), "damaged.ogg"},
          std::tuple{SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, std::string("OpusTags"), "damaged.opus"}}) {
        const std::string input = dir / name;
        const sf_count_t frames =
            gogotest::writeWav(input, {format, 2, rate, 2.0, 0.5, 0.5, {{SF_STR_TITLE, "Lost"}}});
        std::string content = gogotest::readFile(input);
        const size_t comment = content.find(packet);
        ASSERT_NE(comment, std::string::npos) << name;
        content.replace(comment + packet.size(), 4, littleEndian32(0x7FFFFFFF));
        const size_t page = content.rfind("OggS", comment);
        content.replace(page + 22, 4, std::string(4, '\0'));
        size_t pageSize = 27 + size_t(uint8_t(content[page + 26]));
        for (size_t i = 0; i < size_t(uint8_t(content[page + 26])); ++i)
            pageSize += uint8_t(content[page + 27 + i]);
        uint32_t crc = 0;
        for (size_t i = page; i < page + pageSize; ++i) {
            crc ^= uint32_t(uint8_t(content[i])) << 24;
            for (int k = 0; k < 8; ++k)
                crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
        }
        content.replace(page + 22, 4, littleEndian32(crc));
        gogotest::writeFile(input, content);

        const std::string output = input + ".mp3";
        const gogotest::RunResult result = gogotest::runGogo({input, output});
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        std::vector<std::string> warnings = result.errLines();
        std::erase_if(warnings, [](const std::string& line) { return !line.starts_with("gogo: warning: "); });
        EXPECT_EQ(warnings,
                  std::vector<std::string>{"gogo: warning: " + input +
                                           ": its comment packet is damaged; encoding it without its tags"});
        const gogotest::Mp3Info mp3 = gogotest::inspectMp3(output);
        EXPECT_EQ(mp3.error, "") << name;
        EXPECT_EQ(mp3.decodedFrames, frames) << name;
        EXPECT_FALSE(mp3.startsWithId3v2) << name;
    }
}

TEST(TagsOfAFile, OfExtensibleWavsReachTheMp3)
{
    const gogotest::TempDir dir;
    const std::string input = dir / "extensible.wav";
    gogotest::writeWav(input, {SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 44100, 0.5});
    ASSERT_EQ(gogotest::readFile(input).substr(20, 2), std::string("\xfe\xff", 2));
    {
        TagLib::RIFF::WAV::File file(input.c_str());
        file.ID3v2Tag()->setTitle("From ID3");
        file.InfoTag()->setArtist("From INFO");
        ASSERT_TRUE(file.save(TagLib::RIFF::WAV::File::AllTags));
    }
    const gogotest::RunResult result = gogotest::runGogo({input});
    ASSERT_EQ(result.status, 0) << result.err;
    gogotest::Mp3Info mp3 = gogotest::inspectMp3(dir / "extensible.mp3");
    EXPECT_EQ(mp3.id3["TIT2"], "From ID3");
    EXPECT_EQ(mp3.id3["TPE1"], "From INFO");
}

// Whatever is lost is said once for each kind, however much of it there is.
TEST(TagsOfAFile, EachKindOfLossIsOneLine)
{
    gogo::SourceTags manyPictures;
    for (int i = 0; i < 20000; ++i)
        manyPictures.pictures.push_back({4, "image/jpeg", "", std::string(1000, char(i))});
    gogo::PreparedTag tag = gogo::prepareTag(manyPictures);
    ASSERT_EQ(tag.warnings.size(), 1u);
    EXPECT_TRUE(tag.warnings[0].starts_with("18951 pictures left out (")) << tag.warnings[0];
    EXPECT_EQ(tag.pictures.size(), 1049u); // the front cover, and what the limit leaves room for
    std::set<std::u32string> descriptions;
    for (const gogo::Id3Picture& picture : tag.pictures)
        descriptions.insert(picture.description);
    EXPECT_EQ(descriptions.size(), tag.pictures.size());

    gogo::SourceTags longTitle;
    longTitle.fields = {{"TITLE", {std::string(10 << 20, 't')}}, {"ARTIST", {"Kept"}}};
    tag = gogo::prepareTag(longTitle);
    EXPECT_EQ(tag.warnings, std::vector<std::string>{"1 field cut to 65536 characters, the most one carries: "
                                                     "title (10485760)"});
    ASSERT_EQ(tag.frames.size(), 2u);
    EXPECT_EQ(tag.frames[0].text.size(), gogo::fieldCharactersLimit);

    gogo::SourceTags noFrame;
    noFrame.fields = {{"TITLE", {"Kept"}}, {"MOOD", {"calm"}}, {"TITLESORT", {"Kept"}}, {"ENCODER", {"x"}}};
    EXPECT_EQ(gogo::prepareTag(noFrame).warnings,
              std::vector<std::string>{"2 fields that ID3v2.3 has no frame for left out: MOOD, TITLESORT"});
}

// Text from outside is UTF-8 only where every sequence is the shortest form of a code point that
// exists; anything else is left out byte by byte.
TEST(Utf8, StrictReadingLeavesOutWhatIsNoText)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string kept;
    } cases[] = {
        {"ASCII", "plain", "plain"},
        {"every length", "\x41\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5",
         "\x41\xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5"},
        {"overlong slash", "a\xc0\xafz", "az"},
        {"overlong three bytes", "a\xe0\x80\xafz", "az"},
        {"overlong four bytes", "a\xf0\x82\x82\xacz", "az"},
        {"surrogate", "a\xed\xa0\x80z", "az"},
        {"beyond U+10FFFF", "a\xf4\x90\x80\x80z", "az"},
        {"cut short", "a\xe2\x82", "a"},
        {"stray continuation",
         "\x80"
         "a",
         "a"},
        {"Latin-1", "caf\xe9", "caf"},
    };
    for (const auto& c : cases) {
        std::string kept;
        const size_t dropped = gogo::utf8::keepValid(c.bytes, kept);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(dropped, c.bytes.size() - c.kept.size()) << c.name;
        EXPECT_EQ(gogo::utf8::isValid(c.bytes), c.bytes == c.kept) << c.name;
    }
    // What FLAC's comments give as text reaches the tag without the overlong form, with a warning.
    gogo::SourceTags tags;
    gogo::addSndfileStrings(tags, {{"TITLE", "a\xc0\xafz"}}, true);
    ASSERT_NE(gogo::valuesOf(tags, "TITLE"), nullptr);
    EXPECT_EQ(*gogo::valuesOf(tags, "TITLE"), std::vector<std::string>{"az"});
    EXPECT_EQ(tags.warnings, std::vector<std::string>{"title: 2 bytes that are not UTF-8 left out"});
}

// A tag over its limit is cut to fit it, and no further: the longest text loses what its encoding
// needs (one byte a character in Latin-1, two in UTF-16, four beyond the BMP), the tag ends within
// one character of the limit.
TEST(TagsOfAFile, AreCutToTheirLimitAndNoFurther)
{
    const struct {
        const char* name;
        std::string character;
        size_t bytesEach;
    } cases[] = {{"Latin-1", "t", 1}, {"Cyrillic", "\xd0\xb4", 2}, {"emoji", "\xf0\x9f\x8e\xb5", 4}};
    for (const auto& c : cases) {
        gogo::SourceTags tags;
        std::string title;
        for (int i = 0; i < 20000; ++i)
            title += c.character;
        tags.fields = {{"TITLE", {title}}, {"ARTIST", {"Short"}}};
        for (const size_t limit : {size_t(9000), size_t(15001)}) {
            const gogo::PreparedTag tag = gogo::prepareTag(tags, limit);
            const size_t size = gogo::renderTag(tag).size();
            EXPECT_LE(size, limit) << c.name;
            EXPECT_GT(size + c.bytesEach, limit) << c.name << ": cut more than needed";
            ASSERT_EQ(tag.frames.size(), 2u) << c.name;
            EXPECT_EQ(tag.frames[1].text, U"Short") << c.name;
        }
    }
}

// The parsers alone: what ID3v2.3 keeps of a date, a genre number, a BPM and a flag.
TEST(TagValues, AreParsedAsId3v23WantsThem)
{
    const struct {
        std::u32string date;
        std::vector<std::pair<std::string, std::u32string>> frames;
        size_t warnings;
    } dates[] = {
        {U"2024", {{"TYER", U"2024"}}, 0},
        {U"2024-05", {{"TYER", U"2024"}}, 0},
        {U"2024-05-17", {{"TYER", U"2024"}, {"TDAT", U"1705"}}, 0},
        {U"2024-05-17T21:30:05", {{"TYER", U"2024"}, {"TDAT", U"1705"}, {"TIME", U"2130"}}, 0},
        {U"2024-05-17 late", {{"TYER", U"2024"}, {"TDAT", U"1705"}}, 1},
        {U"May 2024", {}, 1},
    };
    for (const auto& c : dates) {
        gogo::PreparedTag tag;
        gogo::addDate(c.date, tag);
        std::vector<std::pair<std::string, std::u32string>> frames;
        for (const gogo::Id3Frame& frame : tag.frames)
            frames.emplace_back(frame.id, frame.text);
        EXPECT_EQ(frames, c.frames) << gogo::toUtf8(c.date);
        EXPECT_EQ(tag.warnings.size(), c.warnings) << gogo::toUtf8(c.date);
    }
    std::vector<std::string> warnings;
    EXPECT_EQ(gogo::genreName(U" 8 ", warnings), std::optional<std::u32string>(U"Jazz"));
    EXPECT_EQ(gogo::genreName(U"Hard Bop", warnings), std::optional<std::u32string>(U"Hard Bop"));
    EXPECT_EQ(gogo::genreName(U"300", warnings), std::nullopt);
    EXPECT_EQ(warnings, std::vector<std::string>{"genre '300' is no genre ID3 knows; left out"});
    EXPECT_EQ(gogo::wholeBpm(U"120.6"), std::optional<std::u32string>(U"121"));
    EXPECT_EQ(gogo::wholeBpm(U"fast"), std::nullopt);
    EXPECT_TRUE(gogo::saysYes(U"YES"));
    EXPECT_FALSE(gogo::saysYes(U"0"));
}

// The check alone, on a tag's body: a chapter inside a chapter is renamed where the file holds it,
// also through ID3v2.3's unsynchronisation; a tag whose walk loses its way among many chapters goes.
TEST(TagsOfAFile, ChapterCheckFindsNestingWhereverTheFileHoldsIt)
{
    const std::string tag = nestedChapters(100);
    const std::string body = tag.substr(10);
    const auto check = [](const std::string& bytes, unsigned char flags) {
        return gogo::checkChapters(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 3,
                                   flags);
    };
    const gogo::ChapterCheck plain = check(body, 0);
    EXPECT_FALSE(plain.dropTag);
    EXPECT_EQ(plain.leftOut, 99u);
    ASSERT_EQ(plain.changes.size(), 99u);
    for (const gogo::ByteChange& change : plain.changes)
        EXPECT_EQ(body.substr(change.offset, 4), "CHAP");

    // Unsynchronised: a 0x00 follows each 0xFF, and the offsets are the file's.
    std::string unsynchronised;
    std::string withFf = body;
    withFf[30] = '\xff'; // in the outermost chapter's start time: what follows moves on by one
    for (const char c : withFf) {
        unsynchronised += c;
        if (c == '\xff')
            unsynchronised += '\0';
    }
    const gogo::ChapterCheck decoded = check(unsynchronised, 0x80);
    EXPECT_EQ(decoded.leftOut, 99u);
    for (const gogo::ByteChange& change : decoded.changes)
        EXPECT_EQ(unsynchronised.substr(change.offset, 4), "CHAP");

    // A frame TagLib would stop at, and nested chapters behind it: the walk cannot vouch for them.
    const gogo::ChapterCheck lost = check("####" + body, 0);
    EXPECT_TRUE(lost.dropTag);

    // Chapters side by side, as podcasts have them, are left alone.
    std::string list;
    for (int i = 0; i < 200; ++i)
        list +=
            "CHAP" + bigEndian32(18) + std::string(2, '\0') + std::string("c\0", 2) + std::string(16, '\0');
    const gogo::ChapterCheck flat = check(list, 0);
    EXPECT_TRUE(flat.changes.empty());
    EXPECT_FALSE(flat.dropTag);
}

TEST(Formats, HelpListsWhatLibsndfileReads)
{
    const gogotest::RunResult result = gogotest::runGogo({"--help"});
    ASSERT_EQ(result.status, 0);
    for (const soundformats::SoundFormat& format : soundformats::readableFormats()) {
        // The spaces around the name keep it from matching inside a longer word; the extensions
        // are looked for with a space and a dot in front for the same reason.
        EXPECT_NE(result.out.find("  " + format.name + " "), std::string::npos) << format.name;
        for (const std::string& extension : format.extensions)
            EXPECT_NE(result.out.find(" ." + extension), std::string::npos) << extension;
    }
    // Header-less files cannot be recognised, so the help must not offer them.
    EXPECT_EQ(result.out.find("RAW (header-less)"), std::string::npos);
}

} // namespace
