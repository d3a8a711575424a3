// What the summary at a run's end counts and says, from what the run announced.
#include "core/RunSummary.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own, removed with the fixture. Sources are small text
// files or bare paths, and run records are filled in by hand, so no encoder has to run.
class RunSummaryTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before the path is returned.
    std::string Made(const std::string& name, const std::string& contents = "x")
    {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << contents;
        return path;
    }
    // Only forms the path and creates nothing, for sources that are meant to be absent.
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Must stay declared before dir: members are initialised in the order of declaration, and dir
    // reads this one's path.
    QTemporaryDir scratch;
    std::string dir = scratch.path().toStdString();
};

// A run stopped part-way with "delete" on, where every kind of end happened once.
TEST_F(RunSummaryTest, EachFileCountsOnceWhateverBecameOfIt)
{
    const std::string deleted = Path("deleted.wav"); // encoded, its source deleted
    const std::string kept = Made("master.flac");    // encoded, its source kept
    const std::string failed = Made("failed.wav");
    const std::string skipped = Made("skipped.wav");
    const std::string stopped = Made("stopped.wav");
    const std::string existing = Made("existing.wav"); // its MP3 kept at the question
    const std::string replacing = Made("replace.wav"); // would replace an MP3 of the run
    const std::string later = Made("later.wav");       // never reached
    // later.wav is listed twice on purpose: an entry counts each time it appears, so it adds two
    // to those not started.
    const std::vector<std::string> entries = {deleted,  kept,      failed, skipped, stopped,
                                              existing, replacing, later,  later};
    RunRecord record;
    // Only files whose encoder was started have an end here. existing.wav and replace.wav never
    // got that far and are known from the failures alone.
    record.ended = {{deleted, FileEnd::Encoded},
                    {kept, FileEnd::Encoded},
                    {failed, FileEnd::Failed},
                    {skipped, FileEnd::Skipped},
                    {stopped, FileEnd::Stopped}};
    // The last two flags tell the entries never launched apart: the final one marks an MP3 that
    // was kept, the one before it an MP3 of this run that would be replaced. Only the latter
    // counts as failed.
    record.failures = {{failed, "-delete " + failed, 3, 0, {}},
                       {existing, {}, 0, 0, {}, false, true},
                       {replacing, {}, 0, 0, {}, true, false}};
    record.notes = {{kept, {}, true}};
    record.deletedSources = {deleted};
    record.layout = std::make_shared<const OutputLayout>(dir + "/mp3");
    record.deletesSources = true;

    const RunSummary summary = SummariseRun(record, entries);
    // The three counts add up to the nine entries: 2 encoded, 2 failed (failed.wav and
    // replace.wav) and 5 skipped. notStarted and keptExisting are parts of the 5, not further
    // files.
    EXPECT_EQ(summary.encoded, 2);
    EXPECT_EQ(summary.failed, 2);
    EXPECT_EQ(summary.skipped, 5) << "skipped, stopped, kept at the question, and twice not started";
    EXPECT_EQ(summary.notStarted, 2);
    EXPECT_EQ(summary.keptExisting, 1);
    EXPECT_EQ(summary.skippedByUser, std::vector<std::string>{skipped});
    EXPECT_EQ(summary.stopped, std::vector<std::string>{stopped});
    EXPECT_EQ(summary.sourcesDeleted, 1);
    // Taken from the encoded files alone: the sources of failed, skipped or stopped ones are still
    // there too, but are not counted as kept.
    EXPECT_EQ(summary.sourcesKept, 1);
    EXPECT_EQ(summary.deletedSources, std::vector<std::string>{deleted});
    EXPECT_EQ(summary.mp3Folder, dir + "/mp3");

    const QString text = RunSummaryText(summary, QStringLiteral("THE REPORT"));
    // A blank line separates the paragraphs, so each can be checked by its position. The caller's
    // report is put in unchanged, after the files not started and before the deleted sources.
    const QStringList parts = text.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 6) << text.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Files encoded: 2, failed: 2, skipped: 5.\n"
                                       "Sources deleted after encoding: 1, kept: 1."));
    EXPECT_EQ(parts[1], QStringLiteral("Skipped with \"Skip file\":\n") + QString::fromStdString(skipped));
    // Pins the path but leaves the wording of the heading free.
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral(":\n") + QString::fromStdString(stopped)));
    EXPECT_EQ(parts[3], QStringLiteral("Not started, since the run ended before them: 2."));
    EXPECT_EQ(parts[4], QStringLiteral("THE REPORT"));
    EXPECT_TRUE(parts[5].endsWith(QStringLiteral(":\n") + QString::fromStdString(deleted)));
}

TEST_F(RunSummaryTest, ACompleteRunWithoutDeleteSaysOnlyTheCounts)
{
    const std::string one = Path("sub/one.wav"), two = Path("two.wav");
    RunRecord record;
    record.ended = {{one, FileEnd::Encoded}, {two, FileEnd::Encoded}};
    // One removed from the list during the run is not "not started" either.
    const RunSummary summary = SummariseRun(record, {two});
    // Counted from the record, not the list, which holds just one of the two. Taking the ends from
    // the list's length would give 1 - 2 = -1 not started.
    EXPECT_EQ(summary.encoded, 2);
    EXPECT_EQ(summary.skipped, 0);
    EXPECT_TRUE(summary.deletedSources.empty());
    // The folder comes from the path alone: sub was never created.
    EXPECT_EQ(summary.mp3Folder, dir + "/sub") << "beside the first source when no folder is set";
    EXPECT_EQ(RunSummaryText(summary, {}), QStringLiteral("Files encoded: 2, failed: 0, skipped: 0."));
    EXPECT_TRUE(SummariseRun({}, {}).mp3Folder.empty()) << "no MP3, nothing to show";
}

TEST_F(RunSummaryTest, OnlyWhatAKilledEncoderWroteIsRemoved)
{
    // Stand for the time the encoder started. Files made now are newer than the first and older
    // than the second, so both cases are had without waiting; the five seconds leave room for
    // coarse file times.
    const auto before = fs::file_time_type::clock::now() - std::chrono::seconds(5);
    const auto after = fs::file_time_type::clock::now() + std::chrono::hours(1);
    fs::create_directory(dir + "/out");
    // Only the first row meets every condition for removal: the source is still there, and the MP3
    // is a regular file written since the start. The other rows each break one of them.
    const struct {
        const char* name;
        bool sourceThere;
        const char* mp3; // "file", "dir", "link" or "" for none
        bool writtenSince;
        bool removed;
    } cases[] = {
        {"half", true, "file", true, true},
        {"older", true, "file", false, false},    // the MP3 it was to replace, not yet touched
        {"complete", false, "file", true, false}, // source deleted: the MP3 was complete
        {"none", true, "", true, false},
        {"folder", true, "dir", true, false},
        {"link", true, "link", true, false},
    };
    for (const auto& c : cases) {
        const std::string source = Path(std::string(c.name) + ".wav");
        if (c.sourceThere)
            Made(fs::path(source).filename().string());
        const std::string mp3 = dir + "/out/" + c.name + ".mp3";
        // Held as a std::string so that == compares the characters, not the pointers.
        const std::string mp3Kind = c.mp3;
        if (mp3Kind == "file")
            std::ofstream(mp3) << "half an MP3";
        else if (mp3Kind == "dir")
            fs::create_directory(mp3);
        else if (mp3Kind == "link")
            fs::create_symlink(Made(std::string(c.name) + ".target"), mp3);
        EXPECT_EQ(RemoveHalfWritten(source, dir + "/out", c.writtenSince ? before : after), c.removed)
            << c.name;
        // symlink_status looks at the link itself, not at its target. Whatever was made must still
        // be there unless its removal was expected; for "none" nothing may have appeared.
        EXPECT_EQ(fs::exists(fs::symlink_status(mp3)), !c.removed && !mp3Kind.empty()) << c.name;
    }
}

} // namespace
