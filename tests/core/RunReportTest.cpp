// What a run tells about its files: the encoder's reasons whatever its words, its warnings on
// success, the entries kept because their MP3 exists, and the sources "delete" must not delete.
#include "QueueFixture.h"

#include "core/EncodeReport.h"

#include <sndfile.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace queuefixture;

// Matches a whole argument, so a path that merely contains the text does not count.
bool HasArgument(const Launch& launch, const std::string& argument)
{
    return std::find(launch.args.begin(), launch.args.end(), argument) != launch.args.end();
}

TEST_F(QueueTest, AFailuresReasonIsItsLastLineWhateverItsWords)
{
    AddEntries({"oddwords.wav", "fail.wav"});
    Start();
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ended.size(), 1u);
    // ASSERT rather than EXPECT, since the lines below index both elements and would read past the
    // end of a shorter list.
    ASSERT_EQ(ended[0].size(), 2u);
    // The encoder's name and the path are left out: the report names both.
    EXPECT_EQ(ended[0][0].reason, "Format not recognised.");
    // With an empty reason the report falls back on the exit status, as the text for fail.wav
    // checks below.
    EXPECT_EQ(ended[0][1].reason, "") << "said nothing";
    const QString report = EncodeErrorsText(ended[0]);
    EXPECT_TRUE(report.contains(QStringLiteral("oddwords.wav: Format not recognised.; command: ")));
    EXPECT_TRUE(report.contains(QStringLiteral("fail.wav: exit status 3; command: ")));
}

TEST_F(QueueTest, WarningsOfAFileEncodedAreKeptForTheReport)
{
    AddEntries({"warn.wav", "plain.wav"});
    Start();
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(ended.size(), 1u);
    // A warning is no failure: the run's failure list stays empty, and what the encoder said is
    // found in the queue's notes. plain.wav succeeded silently and gets no note, so one note is
    // expected for two files.
    EXPECT_TRUE(ended[0].empty());
    ASSERT_EQ(queue->Notes().size(), 1u);
    const EncodeNote& note = queue->Notes()[0];
    EXPECT_EQ(note.path, Entry("warn.wav"));
    EXPECT_EQ(note.warnings,
              (std::vector<std::string>{"warning: 320 kbit/s is not possible at 22050 Hz; using 160 kbit/s",
                                        "warning: TITLE: cut to 250 characters"}));
    EXPECT_FALSE(ReportsErrors(ended[0]));
    // Each warning takes its own line with the path in front. A single arg() call fills both
    // places marked %1.
    EXPECT_EQ(
        EncodeErrorsText(ended[0], queue->Notes()),
        QStringLiteral("Encoded, with these notes:\n%1: warning: 320 kbit/s is not possible at 22050 Hz; "
                       "using 160 kbit/s\n%1: warning: TITLE: cut to 250 characters")
            .arg(QString::fromStdString(Entry("warn.wav"))));
}

TEST_F(QueueTest, EntriesWhoseMp3IsKeptAreNotEncodedAndAreReported)
{
    AddEntries({"a.wav", "b.wav", "c.wav"});
    // The third argument names the entries to pass over. The source is the last argument of a
    // launch, so args.back() below tells which files did run: a.wav and c.wav.
    queue->Start(kStandIn, {}, {Entry("b.wav")});
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].args.back(), Entry("a.wav"));
    EXPECT_EQ(launches[1].args.back(), Entry("c.wav"));
    ASSERT_EQ(ended.size(), 1u);
    // An entry passed over travels in the same list as the failures, marked by keptExisting. A
    // list that is not empty therefore does not mean that something went wrong; ReportsErrors
    // tells the two apart.
    ASSERT_EQ(ended[0].size(), 1u);
    EXPECT_TRUE(ended[0][0].keptExisting);
    EXPECT_FALSE(ReportsErrors(ended[0]));
    EXPECT_EQ(EncodeErrorsText(ended[0]),
              QStringLiteral("Not encoded, since their MP3 files already exist and were kept:\n") +
                  QString::fromStdString(Entry("b.wav")));
}

TEST_F(QueueTest, DeleteIsGivenOnlyForUncompressedSources)
{
    // Writes one second of real sound, 8000 mono frames at 8000 Hz, so header and name agree on
    // the format. The file is closed, which completes its header, before the entry joins the list.
    const auto sound = [&](const std::string& name, int format) {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = format;
        SNDFILE* file = sf_open(Entry(name).c_str(), SFM_WRITE, &info);
        EXPECT_TRUE(file) << name;
        const std::vector<short> tone(8000, 1000);
        sf_writef_short(file, tone.data(), 8000);
        sf_close(file);
        entries.Append(Entry(name));
    };
    sound("take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    sound("master.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    sound("other.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    sound("score.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EncoderOptions options;
    options.deleteWave = true;
    Start(options);
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 4u);
    // In the order of the entries: PCM in WAV and AIFF is deleted, FLAC is not although it is
    // lossless, nor is Vorbis.
    const bool deletes[] = {true, false, true, false};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(HasArgument(launches[i], "-delete"), deletes[i]) << launches[i].args.back();
    ASSERT_EQ(queue->Notes().size(), 2u);
    EXPECT_EQ(queue->Notes()[0].path, Entry("master.flac"));
    EXPECT_TRUE(queue->Notes()[0].sourceKept);
    EXPECT_EQ(queue->Notes()[1].path, Entry("score.oga"));
    // Notes of sources kept share one heading with their count, and the paths follow indented,
    // rather than the sentence being repeated for each file.
    EXPECT_TRUE(EncodeErrorsText({}, queue->Notes())
                    .contains(QStringLiteral("kept: only uncompressed sound files are deleted after encoding "
                                             "(2 files):\n    %1\n    %2")
                                  .arg(QString::fromStdString(Entry("master.flac")),
                                       QString::fromStdString(Entry("score.oga")))));
}

} // namespace
