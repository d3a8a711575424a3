// The formats libsndfile reads and the MP3 name an input gets, which the encoder and Tarnwick share.
#include "SoundFormats.h"
#include "EncoderTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The match is exact and case-sensitive, so the tables below spell extensions in lower case and
// without the dot.
bool has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(SoundFormats, ComeFromLibsndfileWithTheirExtensions)
{
    struct Case {
        int type;
        std::vector<std::string> extensions;
    };
    // Each row names extensions that have to be present, not the full set: the loop lets a format
    // have further ones.
    const Case cases[] = {
        {SF_FORMAT_WAV, {"wav"}},
        {SF_FORMAT_FLAC, {"flac"}},
        {SF_FORMAT_AIFF, {"aiff", "aifc", "aif"}},
        {SF_FORMAT_OGG, {"oga", "ogg", "opus"}},
        {SF_FORMAT_RF64, {"rf64"}},
    };
    for (const Case& c : cases) {
        // SF_FORMAT_PCM_16 is ORed in, so the lookup succeeds only if it goes by the container
        // type and disregards the sample encoding.
        const auto& extensions = soundformats::extensionsFor(c.type | SF_FORMAT_PCM_16);
        for (const std::string& extension : c.extensions) {
            EXPECT_TRUE(has(extensions, extension)) << extension;
            EXPECT_TRUE(has(soundformats::readableExtensions(), extension)) << extension;
        }
    }
    const auto& formats = soundformats::readableFormats();
    const auto flac = std::find_if(formats.begin(), formats.end(),
                                   [](const auto& format) { return format.type == SF_FORMAT_FLAC; });
    // The test has to stop here when FLAC is missing, as the next line dereferences the iterator.
    ASSERT_NE(flac, formats.end());
    EXPECT_TRUE(flac->name.starts_with("FLAC")) << flac->name;
    // Zero is no format; asking for its extensions gives an empty list rather than an error.
    EXPECT_TRUE(soundformats::extensionsFor(0).empty());
    EXPECT_TRUE(soundformats::extensionsFor(SF_FORMAT_RAW).empty()) << "header-less files cannot be read";
    EXPECT_TRUE(
        std::is_sorted(soundformats::readableExtensions().begin(), soundformats::readableExtensions().end()));
}

TEST(SoundFormats, Mp3FileName)
{
    struct Case {
        const char* name;
        int format;
        const char* expected;
    };
    // The format is given with or without encoding bits, and 0 means none is known. At most the
    // last extension goes: x.flac.flac becomes x.flac.mp3. Case is ignored in matching but kept in
    // what is left of the name, so Song.FLAC gives Song.mp3.
    const Case cases[] = {
        {"song.wav", SF_FORMAT_WAV, "song.mp3"},
        {"SONG.WAV", SF_FORMAT_WAV, "SONG.mp3"},
        {"song.flac", SF_FORMAT_FLAC, "song.mp3"},
        {"Song.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "Song.mp3"},
        {"take.aiff", SF_FORMAT_AIFF, "take.mp3"},
        {"take.aif", SF_FORMAT_AIFF, "take.mp3"},
        {"take.aifc", SF_FORMAT_AIFF, "take.mp3"},
        {"live.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "live.mp3"},
        {"live.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "live.mp3"},
        {"a.b.flac", SF_FORMAT_FLAC, "a.b.mp3"},
        {"x.flac.flac", SF_FORMAT_FLAC, "x.flac.mp3"},
        // ".wav" goes whatever the file holds, as it always has.
        {"odd.wav", SF_FORMAT_FLAC, "odd.mp3"},
        {"unknown.wav", 0, "unknown.mp3"},
        // Another format's extension, or none of libsndfile's, stays.
        {"song.flac", SF_FORMAT_WAV, "song.flac.mp3"},
        {"notes.txt", SF_FORMAT_WAV, "notes.txt.mp3"},
        {"song.flac", 0, "song.flac.mp3"},
        {"take.wave", SF_FORMAT_WAV, "take.wave.mp3"},
        {"noext", SF_FORMAT_WAV, "noext.mp3"},
        // Nothing left before the dot: the name stays whole.
        {".wav", SF_FORMAT_WAV, ".wav.mp3"},
        {".flac", SF_FORMAT_FLAC, ".flac.mp3"},
        {"trailing.", SF_FORMAT_WAV, "trailing..mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(soundformats::mp3FileName(c.name, c.format), c.expected) << c.name << " " << c.format;
}

// Tarnwick has not opened the file: the name follows what the file holds, not only what it is called.
TEST(SoundFormats, Mp3FileNameForAFileReadsItsFormat)
{
    const gogotest::TempDir dir;
    // writeWav takes the container from the format and not from the name, which lets a WAV file be
    // called "wav inside.flac".
    gogotest::writeWav(dir / "real.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 0.1});
    gogotest::writeWav(dir / "wav inside.flac", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1});
    gogotest::writeWav(dir / "take.AIFF", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100, 0.1});
    gogotest::writeWav(dir / "notes.txt", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.1});
    gogotest::writeFile(dir / "text.flac", "not a sound");
    struct Case {
        const char* name;
        const char* expected;
    };
    // text.flac and missing.flac yield no format, so they behave like format 0 in the table above
    // and keep .flac, while missing.wav loses its extension although there is nothing to read.
    // real.flac and "wav inside.flac" share an extension and differ in content alone.
    const Case cases[] = {
        {"real.flac", "real.mp3"},      {"wav inside.flac", "wav inside.flac.mp3"},
        {"take.AIFF", "take.mp3"},      {"notes.txt", "notes.txt.mp3"},
        {"text.flac", "text.flac.mp3"}, {"missing.flac", "missing.flac.mp3"},
        {"missing.wav", "missing.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(soundformats::mp3FileNameFor(dir / c.name), c.expected) << c.name;
    // The mask keeps the container and drops the encoding bits that formatOf may return with it.
    EXPECT_EQ(soundformats::formatOf(dir / "real.flac") & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    // A directory exists but holds no sound, and gives 0 as an unknown format does.
    EXPECT_EQ(soundformats::formatOf(dir.path()), 0);
}

} // namespace
