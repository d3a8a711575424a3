// Sound files by name, and the sound files a folder adds, in the order a person reads the names.
#include "core/SoundFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Checks two things: which names count as sounds, with the wildcard patterns held to the same
// answer, and what the listing returns for a folder tree built in a scratch directory.
TEST(SoundFiles, NamesAreKnownByTheirLastExtensionInAnyCase)
{
    // A leading dot starts no extension, so ".wav" is refused just as the bare "wav" is.
    const std::pair<const char*, bool> cases[] = {
        {"take.wav", true},  {"TAKE.WAV", true},  {"take.flac", true},
        {"take.aiff", true}, {"take.txt", false}, {"take.wav.txt", false},
        {".wav", false},     {"wav", false},      {"take.", false},
        {"", false},
    };
    for (const auto& [name, sound] : cases)
        EXPECT_EQ(IsSoundFileName(name), sound) << name;
    const std::vector<std::string> patterns = SoundFilePatterns();
    EXPECT_NE(std::find(patterns.begin(), patterns.end(), "*.wav"), patterns.end());
    // Dropping the star turns "*.wav" into "take.wav", so a pattern the name check would refuse
    // fails here.
    for (const std::string& pattern : patterns)
        EXPECT_TRUE(IsSoundFileName("take" + pattern.substr(1))) << pattern;
}

TEST(SoundFiles, AFolderGivesItsSoundFilesAndThoseBelowInNameOrder)
{
    // QTemporaryDir does not make missing parents, so this must come first.
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir scratch(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/sounds-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const fs::path root = scratch.path().toStdString();
    // "x.wav" becomes a directory here: it must be searched, not listed as a sound.
    for (const char* name : {"Track 10.wav", "track 2.WAV", "Track 1.flac", "notes.txt", ".hidden.wav",
                             "Disc 2/b.wav", "Disc 2/a.wav", "x.wav/inner.wav", ".cache/c.wav"}) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << "RIFF";
    }
    fs::create_directory_symlink(root, root / "loop");            // a link back up is not followed
    fs::create_symlink(root / "Track 1.flac", root / "link.wav"); // a link to a file is a file
    fs::create_symlink(root / "gone.wav", root / "dangling.wav");
    fs::create_directory(root / "empty");

    // Case is ignored and digits compare as numbers, so "track 2.WAV" precedes "Track 10.wav". The
    // hidden entries and the dangling link are absent.
    const std::vector<std::string> expected = {
        root / "Disc 2/a.wav", root / "Disc 2/b.wav", root / "link.wav",        root / "Track 1.flac",
        root / "track 2.WAV",  root / "Track 10.wav", root / "x.wav/inner.wav",
    };
    EXPECT_EQ(SoundFilesIn(root.string()), expected);
    EXPECT_TRUE(SoundFilesIn((root / "missing").string()).empty());
}

} // namespace
