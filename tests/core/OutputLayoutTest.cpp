// Where each MP3 goes when the output folder keeps the sources' folders, and which entries would
// still write one file: sources as collections hold them, added one by one or with their folder.
#include "core/OutputLayout.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Paths = std::vector<std::string>;
using Groups = std::vector<std::vector<size_t>>;

Groups EntriesOf(const std::vector<OutputCollision>& collisions)
{
    Groups groups;
    for (const OutputCollision& collision : collisions)
        groups.push_back(collision.entries);
    return groups;
}

// The entries' MP3s in a layout, in list order.
Paths Mp3sOf(const OutputLayout& layout, const Paths& entries)
{
    Paths mp3s;
    for (const std::string& entry : entries)
        mp3s.push_back(layout.Mp3For(entry));
    return mp3s;
}

// A file added with its folder: the entry and where it sits below the folder's parent.
struct Added {
    std::string folder;
    std::string file;
};

TEST(OutputLayout, KeepingFoldersMirrorsTheTreeAndTheCheckFollowsIt)
{
    const std::string out = "/media/card/MP3";
    const struct {
        const char* what;
        Paths single;             // added one by one (or from a list file)
        std::vector<Added> added; // added with a folder
        Paths mp3s;               // singles first, then the added ones
        Groups collisions;
    } cases[] = {
        {"two albums with one file name",
         {"/m/Artist/Album A/01 Intro.wav", "/m/Artist/Album B/01 Intro.wav"},
         {},
         {out + "/Album A/01 Intro.mp3", out + "/Album B/01 Intro.mp3"},
         {}},
        {"nested folders below the one they share",
         {"/m/A/X/CD 1/t.wav", "/m/A/X/CD 2/t.wav", "/m/A/Y/t.wav"},
         {},
         {out + "/X/CD 1/t.mp3", out + "/X/CD 2/t.mp3", out + "/Y/t.mp3"},
         {}},
        {"a single folder: straight into the output folder",
         {"/m/Album/a.wav", "/m/Album/b.wav"},
         {},
         {out + "/a.mp3", out + "/b.mp3"},
         {}},
        {"one folder inside the other",
         {"/m/Album/a.wav", "/m/Album/Bonus/a.wav"},
         {},
         {out + "/a.mp3", out + "/Bonus/a.mp3"},
         {}},
        {"folders that share only the root",
         {"/a/x.wav", "/b/x.wav"},
         {},
         {out + "/a/x.mp3", out + "/b/x.mp3"},
         {}},
        {"names that share letters, not a folder",
         {"/m/Album/x.wav", "/m/Album 2/x.wav"},
         {},
         {out + "/Album/x.mp3", out + "/Album 2/x.mp3"},
         {}},
        {"one file twice, and one name in any letter case of .wav",
         {"/m/A/x.wav", "/m/B/y.wav", "/m/A/x.WAV", "/m/A/x.wav"},
         {},
         {out + "/A/x.mp3", out + "/B/y.mp3", out + "/A/x.mp3", out + "/A/x.mp3"},
         {{0, 2, 3}}},
        {"dots in a folder walk as the folder does",
         {"/m/A/../B/x.wav", "/m/B/./x.wav", "/m/C/x.wav"},
         {},
         {out + "/B/x.mp3", out + "/B/x.mp3", out + "/C/x.mp3"},
         {{0, 1}}},
        {"Add folder keeps the folder's own name",
         {},
         {{"/m/Artist/Album", "/m/Artist/Album/01.wav"}, {"/m/Artist/Album", "/m/Artist/Album/CD 2/01.wav"}},
         {out + "/Album/01.mp3", out + "/Album/CD 2/01.mp3"},
         {}},
        {"two added albums of one name collide",
         {},
         {{"/m/A/Greatest", "/m/A/Greatest/01.wav"}, {"/m/B/Greatest", "/m/B/Greatest/01.wav"}},
         {out + "/Greatest/01.mp3", out + "/Greatest/01.mp3"},
         {{0, 1}}},
        {"single adds beside an added folder",
         {"/m/Loose/one.wav", "/m/Other/two.wav"},
         {{"/m/Artist/Album", "/m/Artist/Album/01.wav"}},
         {out + "/Loose/one.mp3", out + "/Other/two.mp3", out + "/Album/01.mp3"},
         {}},
        {"a single add and an added file that mirror alike",
         {"/m/x/Album/01.wav", "/m/y/Album/02.wav"},
         {{"/n/Album", "/n/Album/01.wav"}},
         {out + "/m/x/Album/01.mp3", out + "/m/y/Album/02.mp3", out + "/Album/01.mp3"},
         {}},
        {"names of any bytes",
         {"/m/Caf\xe9/\xff.wav", "/m/Caf\xc3\xa9/\xff.wav", "/m/line\nbreak/a.wav", "/m/line/break/a.wav"},
         {},
         {out + "/Caf\xe9/\xff.mp3", out + "/Caf\xc3\xa9/\xff.mp3", out + "/line\nbreak/a.mp3",
          out + "/line/break/a.mp3"},
         {}},
    };
    for (const auto& c : cases) {
        Paths entries = c.single;
        AddedFolders added;
        for (const Added& a : c.added) {
            entries.push_back(a.file);
            added[a.file] = AddedFolderOf(a.folder, a.file);
        }
        const OutputLayout layout(OutputPlace::KeepFolders, out, entries, added);
        EXPECT_EQ(Mp3sOf(layout, entries), c.mp3s) << c.what;
        EXPECT_EQ(EntriesOf(CollidingOutputs(entries, layout)), c.collisions) << c.what;
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(fs::path(c.mp3s[i]).parent_path().string(), layout.FolderFor(entries[i])) << c.what;
        // Flat, the same list's equal names are one file.
        const OutputLayout flat(OutputPlace::InFolder, out, entries);
        for (const std::string& mp3 : Mp3sOf(flat, entries))
            EXPECT_EQ(fs::path(mp3).parent_path().string(), out) << c.what;
    }
}

// A tree already in the output folder may hold links: two kept folders that are one are one.
TEST(OutputLayout, KeptFoldersThatAreOneByALinkCollide)
{
    fs::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir scratch(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/kept-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const std::string out = scratch.path().toStdString();
    fs::create_directories(out + "/B");
    fs::create_directory_symlink("B", out + "/A");
    const Paths entries = {"/m/A/x.wav", "/m/B/x.wav", "/m/C/x.wav"};
    const OutputLayout layout(OutputPlace::KeepFolders, out, entries);
    EXPECT_EQ(EntriesOf(CollidingOutputs(entries, layout)), (Groups{{0, 1}}));
}

// A long list: every group found, each in list order, the groups in the order of their first entry.
TEST(OutputLayout, ALongListsCollisionsComeInListOrder)
{
    constexpr size_t kHalf = 70000;
    Paths entries;
    for (size_t i = 0; i < 2 * kHalf; ++i)
        entries.push_back("/m/" + std::to_string(i / 1000) + "/" + std::to_string(i % kHalf) + ".wav");
    const std::vector<OutputCollision> collisions =
        CollidingOutputs(entries, OutputLayout(OutputPlace::InFolder, "/out", entries));
    ASSERT_EQ(collisions.size(), kHalf);
    for (size_t i = 0; i < kHalf; i += 6911) {
        EXPECT_EQ(collisions[i].entries, (std::vector<size_t>{i, i + kHalf}));
        EXPECT_EQ(collisions[i].output, "/out/" + std::to_string(i) + ".mp3");
    }
    const OutputLayout kept(OutputPlace::KeepFolders, "/out", entries);
    EXPECT_EQ(EntriesOf(CollidingOutputs(entries, kept)), Groups{}) << "kept in their folders, none is one";
}

TEST(OutputLayout, ThePlaceDecidesTheEncodersFolder)
{
    const Paths entries = {"/m/A/x.wav", "/m/B/x.wav"};
    const struct {
        OutputPlace place;
        std::string outputDir;
        Paths folders;
        Paths mp3s;
        std::string shown;
    } cases[] = {
        {OutputPlace::BesideSource, "/out", {"", ""}, {"/m/A/x.mp3", "/m/B/x.mp3"}, "/m/A"},
        {OutputPlace::InFolder, "/out", {"/out", "/out"}, {"/out/x.mp3", "/out/x.mp3"}, "/out"},
        {OutputPlace::KeepFolders, "/out/", {"/out/A", "/out/B"}, {"/out/A/x.mp3", "/out/B/x.mp3"}, "/out/"},
        // An empty output folder means beside the sources, whatever the place.
        {OutputPlace::InFolder, "", {"", ""}, {"/m/A/x.mp3", "/m/B/x.mp3"}, "/m/A"},
        {OutputPlace::KeepFolders, "", {"", ""}, {"/m/A/x.mp3", "/m/B/x.mp3"}, "/m/A"},
    };
    for (const auto& c : cases) {
        const OutputLayout layout(c.place, c.outputDir, entries);
        EXPECT_EQ((Paths{layout.FolderFor(entries[0]), layout.FolderFor(entries[1])}), c.folders);
        EXPECT_EQ(Mp3sOf(layout, entries), c.mp3s);
        EXPECT_EQ(layout.ShownFolder(entries[0]), c.shown);
    }
    // An entry added during the run outside the folder the run's sources share goes straight in.
    const OutputLayout layout(OutputPlace::KeepFolders, "/out", entries);
    EXPECT_EQ(layout.SharedFolder(), "/m");
    EXPECT_EQ(layout.Mp3For("/elsewhere/y.wav"), "/out/y.mp3");
    EXPECT_EQ(layout.Mp3For("/m/C/D/y.wav"), "/out/C/D/y.mp3");
}

} // namespace
