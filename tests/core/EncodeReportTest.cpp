// The text of "EncodeErrors".
#include "core/EncodeReport.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Checks the text EncodeErrorsText builds, first from failures alone and then from notes alone.
// Failure makes each entry with a command derived from its path, so the expected lines can be
// written out by hand. The failure tests split the text at line ends and compare by index, which
// makes the order of entries part of what is checked.
EncodeFailure Failure(const std::string& path, int exitStatus, int termSignal, const std::string& reason = {})
{
    return {path, "-nopsy " + path, exitStatus, termSignal, reason};
}

TEST(EncodeReport, EachFailureGivesTheEncodersReasonElseHowItEnded)
{
    const std::vector<EncodeFailure> failures = {
        Failure("/music/a.wav", 1, 0, "/music/a.wav: is not a sound file"),
        Failure("/music/b.wav", 3, 0),
        Failure("/music/c d.wav", 0, SIGSEGV),
        Failure("/music/e.wav", 0, SIGTERM, "output directory /out does not exist"),
    };
    const QStringList lines = EncodeErrorsText(failures).split(QLatin1Char('\n'));
    // The heading plus one line for each of the four failures; the assertion ends the test before
    // a missing line could be indexed.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Gogo reported errors for these files:"));
    EXPECT_EQ(lines[1], QStringLiteral("/music/a.wav: /music/a.wav: is not a sound file; command: -nopsy "
                                       "/music/a.wav"));
    EXPECT_EQ(lines[2], QStringLiteral("/music/b.wav: exit status 3; command: -nopsy /music/b.wav"));
    // The words inside the parentheses are left unchecked, so only the start and the end of this
    // line are compared.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("/music/c d.wav: killed by signal 11 (")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("); command: -nopsy /music/c d.wav")));
    // This entry has both SIGTERM and a reason: the reason wins and the signal is not mentioned.
    EXPECT_EQ(lines[4], QStringLiteral("/music/e.wav: output directory /out does not exist; command: -nopsy "
                                       "/music/e.wav"));
}

TEST(EncodeReport, ListsTwentyFilesAndCountsTheRest)
{
    std::vector<EncodeFailure> failures;
    for (int i = 1; i <= 22; ++i)
        failures.push_back(Failure("/music/fail-" + std::to_string(i) + ".wav", 3, 0));
    const QStringList lines = EncodeErrorsText(failures).split(QLatin1Char('\n'));
    // 22 failures give the heading, 20 file lines and the closing count of the remaining 2.
    ASSERT_EQ(lines.size(), 22);
    EXPECT_EQ(lines.filter(QStringLiteral(": exit status 3")).size(), 20);
    EXPECT_EQ(lines.back(), QStringLiteral("... and 2 more."));
    // The 21st file is the first one left out, so the list is cut from its end.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("fail-21.wav")));
}

} // namespace

namespace {

// Ten compressed sources kept with "delete" on are one note covering them, in list order; a note of
// one file keeps its path first.
TEST(EncodeReport, EachKindOfNoteIsOneLineWithTheFilesItCovers)
{
    std::vector<EncodeNote> notes;
    // Each of these files carries a warning and the kept flag, so its path is expected under two
    // headings.
    for (int i = 0; i < 3; ++i)
        notes.push_back({"/music/" + std::to_string(i) + ".flac", {"warning: cut to 250 characters"}, true});
    notes.push_back({"/music/alone.ogg", {"warning: 22050 Hz"}, false});
    // With no failures the text has no error heading and starts with the notes.
    const QString text = EncodeErrorsText({}, notes);
    EXPECT_EQ(text,
              QStringLiteral("Encoded, with these notes:\n"
                             "warning: cut to 250 characters (3 files):\n"
                             "    /music/0.flac\n    /music/1.flac\n    /music/2.flac\n"
                             "kept: only uncompressed sound files are deleted after encoding (3 files):\n"
                             "    /music/0.flac\n    /music/1.flac\n    /music/2.flac\n"
                             "/music/alone.ogg: warning: 22050 Hz"));
}

} // namespace
