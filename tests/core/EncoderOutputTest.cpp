// Reading what an encoder says: progress lines, error lines, and output that misbehaves.
#include "core/EncoderOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tests the line helpers ProgressPercent, ReadsAsError and OwnWords by themselves, then
// EncoderOutput as a whole. Text reaches an EncoderOutput either directly through Take or by being
// written to its descriptor, from where Read, Watch and ReadAll pick it up. Progress, Reason and
// Warnings then tell what was made of it. The tests that use the descriptor also measure the
// blocks its file still occupies, because giving back consumed output is part of the behaviour.
TEST(EncoderOutput, ProgressLinesGiveBarValuesAndNothingElseDoes)
{
    // -1 stands for "not a progress line". The whole line has to fit: blanks may surround it and
    // must separate the word from the number, which is digits only, from 0 to 100, with a single
    // percent sign. The eleven-digit value would not fit a 32-bit int and must be refused, not
    // wrapped into range.
    const struct {
        const char* line;
        int percent;
    } cases[] = {
        {"progress 0%", 0},
        {"progress 1%", 1},
        {"progress 100%", 100},
        {"  progress 42%  ", 42},
        {"progress\t7%", 7},
        {"progress   9%", 9},
        {"progress 007%", 7},
        {"progress 101%", -1},
        {"progress 150%", -1},
        {"progress -5%", -1},
        {"progress 5", -1},
        {"progress 5%%", -1},
        {"progress five%", -1},
        {"progress 5.5%", -1},
        {"progress %", -1},
        {"progress5%", -1},
        {"Progress 5%", -1},
        {"xprogress 5%", -1},
        {"progress 1000%", -1},
        {"progress 5% done", -1},
        {"", -1},
        {"%", -1},
        {"progress 99999999999%", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.line), c.percent) << '"' << c.line << '"';
}

TEST(EncoderOutput, ErrorLinesAreToldFromChatter)
{
    // The wording decides, not the program's name in front: "open failed: Permission denied"
    // counts without one.
    const struct {
        const char* line;
        bool error;
    } cases[] = {
        {"gogo: /music/a.wav: is not a sound file", true},
        {"gogo: output directory /x does not exist", true},
        {"Error: cannot open file", true},
        {"open failed: Permission denied", true},
        {"No such file or directory", true},
        {"progress 50%", false},
        {"wrote /music/a.mp3", false},
        {"Encoding /music/a.wav", false},
        {"   ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadsAsError(c.line), c.error) << '"' << c.line << '"';
}

TEST(EncoderOutput, KeepsTheHighestProgressAndTheReason)
{
    // Chunks are cut where a read might cut them: "prog", "ress 3" and "4%\n" must join to 34. A
    // carriage return ends a line just as a newline does, and the empty line inside a CRLF pair
    // does not displace the reason. "progress 70%" without a line end stays uncounted, as more of
    // it may follow. A line that reads as an error outranks later chatter, so "wrote x" leaves
    // "error two" standing. The garbage string needs its explicit length of 9 because it begins
    // with a NUL.
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        int progress;
        std::string error;
    } cases[] = {
        {"nothing", {}, -1, ""},
        {"in order", {"progress 1%\nprogress 2%\nprogress 3%\n"}, 3, ""},
        {"backwards", {"progress 60%\nprogress 20%\n"}, 60, ""},
        {"above 100 is garbage", {"progress 40%\nprogress 150%\n"}, 40, "progress 150%"},
        {"split across reads", {"prog", "ress 3", "4%\n"}, 34, ""},
        {"carriage returns", {"progress 10%\rprogress 11%\rprogress 12%\r"}, 12, ""},
        {"crlf", {"progress 5%\r\ngogo: x: not a sound file\r\n"}, 5, "gogo: x: not a sound file"},
        {"last error wins", {"error one\nchatter\nerror two\nwrote x\n"}, -1, "error two"},
        // Whatever its words, the last line says why; the word list never finds that there is none.
        {"libsndfile's words",
         {"progress 3%\ngogo: a.wav: Format not recognised.\n"},
         3,
         "gogo: a.wav: Format not recognised."},
        {"another encoder's words",
         {"Encoding a.wav\nAbbruch: Datei zu kurz\n"},
         -1,
         "Abbruch: Datei zu kurz"},
        {"a warning is no reason while a line is",
         {"gogo: x: contains no samples\ngogo: warning: late\n"},
         -1,
         "gogo: x: contains no samples"},
        {"but better than none", {"progress 5%\nWarning: stopping\n"}, 5, "Warning: stopping"},
        {"binary garbage",
         {std::string("\0\xff\x01 junk\n", 9), "progress 9%\n\xfe\xfd\n", "progress 8%\n"},
         9,
         "\xfe\xfd"},
        {"no line end yet", {"progress 70%"}, -1, ""},
    };
    for (const auto& c : cases) {
        // A directory that does not exist leaves the object without a file, and Take works all the
        // same. Each case gets a fresh object, since progress and reason build up over calls.
        EncoderOutput output("/nonexistent-directory");
        for (const std::string& chunk : c.chunks)
            output.Take(chunk);
        EXPECT_EQ(output.Progress(), c.progress) << c.name;
        EXPECT_EQ(output.Reason(), c.error) << c.name;
    }
}

TEST(EncoderOutput, ALineWithoutEndIsBoundedAndCountsAtTheEnd)
{
    EncoderOutput output;
    ASSERT_GE(output.Descriptor(), 0);
    // An error with no line end, then ten megabytes of one endless line.
    const std::string error = "cannot read /music/a.wav";
    ASSERT_EQ(write(output.Descriptor(), (error + "\n").data(), error.size() + 1), ssize_t(error.size() + 1));
    // Ten of these blocks follow each other with no newline; the one that starts the last text
    // finally ends the line.
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(write(output.Descriptor(), block.data(), block.size()), ssize_t(block.size()));
    const std::string last = "\nunable to finish";
    ASSERT_EQ(write(output.Descriptor(), last.data(), last.size()), ssize_t(last.size()));

    // More than nine megabytes are still unread after this call, so it has to return true.
    EXPECT_TRUE(output.Read(1 << 20)) << "a read takes at most its limit";
    output.ReadAll();
    // The final text has no newline, so ReadAll must close the pending line itself, which Take
    // alone does not do.
    EXPECT_EQ(output.Reason(), "unable to finish") << "a last line without its end still counts";

    // What was read is given back: the file keeps its size but not its blocks.
    struct stat info {};
    ASSERT_EQ(fstat(output.Descriptor(), &info), 0);
    EXPECT_GT(info.st_size, 10 << 20);
    // st_blocks counts units of 512 bytes, so under 2 MiB may remain allocated in a file more than
    // 10 MiB long.
    EXPECT_LT(info.st_blocks * 512, 2 << 20);
}

TEST(EncoderOutput, WarningsAreKeptInOrderAndBounded)
{
    EncoderOutput output("/nonexistent-directory");
    output.Take("gogo: warning: 320 kbit/s is not possible at 22050 Hz; using 160 kbit/s\nprogress 50%\n"
                "WARNING: tag cut\nwrote /x.mp3\n");
    // With the two above, 22 warnings are offered. Once the limit is reached the later ones are
    // dropped, which is why "0" still stands third.
    for (int i = 0; i < 20; ++i)
        output.Take("gogo: warning: " + std::to_string(i) + "\n");
    ASSERT_EQ(output.Warnings().size(), EncoderOutput::kMaxWarnings);
    EXPECT_EQ(output.Warnings()[0],
              "gogo: warning: 320 kbit/s is not possible at 22050 Hz; using 160 kbit/s");
    EXPECT_EQ(output.Warnings()[1], "WARNING: tag cut");
    EXPECT_EQ(output.Warnings()[2], "gogo: warning: 0");
}

TEST(EncoderOutput, WhatItSaysIsShownInItsOwnWordsAndSafely)
{
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {"gogo: /m/a.wav: contains no samples", "contains no samples"},
        {"gogo: warning: /m/a.wav: date \"x\" left out", "warning: date \"x\" left out"},
        {"gogo: warning: 320 kbit/s is not possible", "warning: 320 kbit/s is not possible"},
        {"other: /m/a.wav: no", "other: /m/a.wav: no"}, // another program's name stays
        {"bell\x07 escape\x1b[31m red\x7f", "bell\\x07 escape\\x1B[31m red\\x7F"},
        {"tab\there", "tab here"},
        {"caf\xe9 and \xc3\xa9 and \xef\xbf\xbd", "caf\\xE9 and \xc3\xa9 and \xef\xbf\xbd"},
        {"cut \xc3", "cut \\xC3"},
        {"C1 \xc2\x9b and right-to-left \xe2\x80\xae", "C1 \\u009B and right-to-left \\u202E"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnWords(c.line, "/usr/bin/gogo", "/m/a.wav"), c.shown) << c.line;
}

TEST(EncoderOutput, AnOverlongErrorLineIsCutToItsStart)
{
    EncoderOutput output("/nonexistent-directory");
    EXPECT_EQ(output.Descriptor(), -1);
    output.Take("error: " + std::string(100000, 'y') + "\n");
    EXPECT_EQ(output.Reason().size(), EncoderOutput::kMaxLine);
    // Keeping the start preserves the word that marks the line as an error.
    EXPECT_EQ(output.Reason().substr(0, 9), "error: yy");
}

// An encoder that writes far faster than the window reads: all but its last lines are passed over
// unread and their memory freed as they come, and what it said last still gives the reason.
TEST(EncoderOutput, AFloodIsPassedOverAndFreedButItsLastLinesCount)
{
    EncoderOutput output;
    ASSERT_GE(output.Descriptor(), 0);
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this lambda, not
    // the test.
    const auto say = [&](const std::string& text) {
        ASSERT_EQ(write(output.Descriptor(), text.data(), text.size()), ssize_t(text.size()));
    };
    // Bytes the file really occupies, not its length, which keeps growing as text is appended.
    const auto held = [&] {
        struct stat info {};
        fstat(output.Descriptor(), &info);
        return size_t(info.st_blocks) * 512;
    };
    say("warning: an early word\nprogress 10%\n");
    // This read must come before the burst: it takes in the early warning, which would otherwise
    // lie in the part that is passed over.
    output.Read();
    std::string chatter;
    // Whole lines are added until 1 MiB is reached, so the size ends slightly above it and the
    // limits below use chatter.size().
    while (chatter.size() < (1 << 20))
        chatter += "frame 12345 of 67890, all is well, nothing to see here\n";
    constexpr size_t kBurst = 100 << 20;
    size_t peak = 0;
    for (size_t written = 0; written < kBurst; written += chatter.size()) {
        say(chatter);
        // What the watcher thread does every few milliseconds, here at every megabyte.
        output.Watch();
        // Sampled right after each Watch, with no Read in the loop, so the peak shows what Watch
        // alone leaves allocated.
        peak = std::max(peak, held());
    }
    say("progress 90%\nerror: the disk caught fire\n");
    output.ReadAll();
    EXPECT_EQ(output.Reason(), "error: the disk caught fire");
    // 90 comes from the last lines; the 10 read before the burst would remain if they had been
    // missed.
    EXPECT_EQ(output.Progress(), 90);
    EXPECT_EQ(output.Warnings(), std::vector<std::string>{"warning: an early word"});
    // The backlog, one further write that arrived before Watch ran, and 1 MiB of slack.
    EXPECT_LE(peak, EncoderOutput::kBacklog + chatter.size() + (1 << 20)) << "the burst was held";
    EXPECT_LE(held(), 2 * EncoderOutput::kTail + (1 << 16));
    // Everything in the burst except the backlog and one write must have been passed over without
    // being read.
    EXPECT_GE(output.Skipped(), off_t(kBurst - EncoderOutput::kBacklog - chatter.size()))
        << "the window's thread read what it need not";
}

} // namespace
