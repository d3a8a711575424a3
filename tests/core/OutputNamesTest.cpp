// Which entries of a run would write the same MP3, by the bundled encoder's naming rule, on real
// folders in the build tree (links among them).
#include "core/OutputNames.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sndfile.h>

namespace {

namespace fs = std::filesystem;

using Groups = std::vector<std::vector<size_t>>;

// Finds list entries whose MP3 files would land on the same path, and compares them as groups of
// input indices, which this helper extracts. The first test varies names, folders, links and the
// output folder without creating any sound files. The second writes real sound files, since the
// extension dropped depends on the format found inside.
Groups EntriesOf(const std::vector<OutputCollision>& collisions)
{
    Groups groups;
    for (const OutputCollision& collision : collisions)
        groups.push_back(collision.entries);
    return groups;
}

TEST(OutputNames, EntriesThatMakeOneMp3AreFoundInGroups)
{
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir scratch(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/outputs-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const std::string d = scratch.path().toStdString();
    fs::create_directories(d + "/real");
    fs::create_directories(d + "/other");
    // The target is relative to the link's own folder, so link leads to real beside it.
    fs::create_directory_symlink("real", d + "/link");

    // An empty output folder puts each MP3 beside its input. Entries without a partner are left
    // out, so {} means no clash. In the last case b, a and c first appear at 0, 1 and 2, which
    // fixes the order of the groups. In the missing folder, x/.. has to be resolved from the text,
    // as nothing on disk can help.
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        std::string outputDir;
        Groups expected;
    } cases[] = {
        {"one name in two folders, beside each", {d + "/real/a.wav", d + "/other/a.wav"}, "", {}},
        {"one name in two folders, one output folder", {d + "/real/a.wav", d + "/other/a.wav"}, d, {{0, 1}}},
        {"one file listed twice", {d + "/real/a.wav", d + "/real/b.wav", d + "/real/a.wav"}, "", {{0, 2}}},
        {"the .wav goes in any letter case",
         {d + "/real/a.WaV", d + "/real/a.wav", d + "/real/a"},
         "",
         {{0, 1, 2}}},
        {"other letters are other files", {d + "/real/A.wav", d + "/real/a.wav"}, "", {}},
        {"only the final .wav goes", {d + "/real/a.wav.wav", d + "/real/a.wav"}, "", {}},
        {"a folder reached through a link", {d + "/link/a.wav", d + "/real/a.wav"}, "", {{0, 1}}},
        {"dots in the folder", {d + "/other/../real/a.wav", d + "/real/./a.wav"}, "", {{0, 1}}},
        {"a missing folder", {d + "/gone/x/../a.wav", d + "/gone/a.wav"}, "", {{0, 1}}},
        {"output folder spelt two ways", {d + "/real/a.wav", d + "/other/a.wav"}, d + "/link/", {{0, 1}}},
        {"groups in the order of their first entry",
         {d + "/real/b.wav", d + "/real/a.wav", d + "/other/c.wav", d + "/other/a.wav", d + "/real/c.wav",
          d + "/other/b.wav"},
         d,
         {{0, 5}, {1, 3}, {2, 4}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntriesOf(CollidingOutputs(c.inputs, c.outputDir)), c.expected) << c.what;

    // The mp3 folder does not exist, yet the path can still be worked out, and .WAV is dropped
    // just like .wav.
    const std::vector<OutputCollision> named =
        CollidingOutputs({d + "/real/a.wav", d + "/other/a.WAV"}, d + "/mp3");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].output, d + "/mp3/a.mp3");
    // A rule of the caller's own decides the names, as another encoder may name its files.
    const auto stemOnly = [](const std::string& input) { return fs::path(input).stem().string() + ".mp3"; };
    // Both inputs become "a.mp3" by the caller's rule, whatever their extensions.
    EXPECT_EQ(EntriesOf(CollidingOutputs({d + "/real/a.flac", d + "/real/a.ogg"}, "", stemOnly)),
              (Groups{{0, 1}}));
}

// The bundled encoder drops an extension of the format a file holds, so Tarnwick must read what each
// file holds too: a real FLAC next to a WAV of its name makes the same MP3, a text file named .flac
// does not.
TEST(OutputNames, TheBundledRuleFollowsWhatEachFileHolds)
{
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir scratch(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/formats-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const std::string d = scratch.path().toStdString();
    // The format comes from the argument and not from the name, which lets a file carry a
    // misleading extension. A failed ASSERT leaves this lambda but not the test.
    const auto write = [&](const std::string& name, int format) {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = format;
        SNDFILE* file = sf_open((d + "/" + name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // A few silent samples are enough, because what matters is the format that can be read
        // back.
        const short silence[64] = {};
        sf_write_short(file, silence, 64);
        // Closing completes the file, so it must happen before the names are worked out.
        sf_close(file);
    };
    write("song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    write("song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    write("take.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    write("take.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    // Holds WAV data, so .flac is not its format's extension and stays in the output name.
    write("wav inside.flac", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    write("wav inside.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::ofstream(d + "/notes.flac") << "not a sound";
    std::ofstream(d + "/notes.wav") << "not a sound either";

    // song.flac and song.wav both make song.mp3, and take.AIF and take.ogg both make take.mp3. The
    // other pairs stay apart, since their .flac is kept: "wav inside.flac.mp3" differs from "wav
    // inside.mp3".
    EXPECT_EQ(EntriesOf(CollidingOutputs({d + "/song.flac", d + "/song.wav", d + "/take.AIF", d + "/take.ogg",
                                          d + "/wav inside.flac", d + "/wav inside.wav", d + "/notes.flac",
                                          d + "/notes.wav"},
                                         "")),
              (Groups{{0, 1}, {2, 3}}));
    EXPECT_EQ(OutputPath(d + "/song.flac", d + "/mp3"), d + "/mp3/song.mp3");
    EXPECT_EQ(OutputPath(d + "/wav inside.flac", ""), d + "/wav inside.flac.mp3");
}

} // namespace
