/*
 * Turns the failures and notes gathered from a run into translated text for the user, keeping no
 * state between calls. EncodeErrorsText sorts the failures into those that failed and those whose
 * MP3 was kept, groups the notes by their wording, and hands each non-empty list to Part, which
 * puts the heading on top and cuts the list to its limit. A failure without words of its own goes
 * through FailureReason to HowItEnded, which falls back on the exit status or signal.
 */
#include "core/EncodeReport.h"

#include "core/Paths.h"
#include "core/ShownText.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// A heading and its lines, the first twenty of them.
constexpr qsizetype kMaxLines = 20;

// `more`: the lines past those given, which were not even written out.
QString Part(const QString& heading, const QStringList& lines, qsizetype more = 0)
{
    // The lines cut off here are added to those the caller had already left out, so both ways of
    // trimming end in one count. With 45 failures the caller passes 20 lines and `more` 25, and
    // nothing is cut; with 23 kinds of note it passes all 23 and `more` 0, and 3 are cut.
    QStringList shown = lines.mid(0, kMaxLines);
    more += lines.size() - shown.size();
    if (more > 0)
        shown << QCoreApplication::translate("EncodeReport", "... and %1 more.").arg(more);
    return heading + shown.join(QLatin1Char('\n'));
}

} // namespace

QString HowItEnded(int exitStatus, int termSignal)
{
    // The signal is looked at first: a process killed by a signal has no exit status of its own to
    // tell. strsignal answers in the locale's encoding, hence fromLocal8Bit where the other texts
    // are read as UTF-8.
    if (termSignal != 0)
        return QCoreApplication::translate("EncodeReport", "killed by signal %1 (%2)")
            .arg(termSignal)
            .arg(QString::fromLocal8Bit(strsignal(termSignal)));
    return QCoreApplication::translate("EncodeReport", "exit status %1").arg(exitStatus);
}

QString FailureReason(const EncodeFailure& failure)
{
    // The two flags come before the reason and the exit status, so a file marked with either is
    // never described by how a process ended.
    if (failure.keptExisting)
        return QCoreApplication::translate("EncodeReport",
                                           "not encoded, its MP3 already exists and was kept");
    if (failure.wouldReplace)
        return QCoreApplication::translate("EncodeReport",
                                           "not encoded, its MP3 would replace one this run wrote");
    return failure.reason.empty() ? HowItEnded(failure.exitStatus, failure.termSignal)
                                  : QString::fromUtf8(failure.reason);
}

QString NoteText(const EncodeNote& note)
{
    QStringList lines;
    for (const std::string& warning : note.warnings)
        lines << QString::fromUtf8(warning);
    if (note.sourceKept)
        lines << QCoreApplication::translate(
            "EncodeReport", "kept: only uncompressed sound files are deleted after encoding");
    return lines.join(QLatin1Char('\n'));
}

bool ReportsErrors(const std::vector<EncodeFailure>& failures)
{
    // One failure that is not a kept MP3 settles the answer. An empty list, or one of kept MP3s
    // only, gives false.
    for (const EncodeFailure& failure : failures) {
        if (!failure.keptExisting)
            return true;
    }
    return false;
}

QString EncodeErrorsText(const std::vector<EncodeFailure>& failures, const std::vector<EncodeNote>& notes)
{
    QStringList failed, kept, noted;
    // Only the lines shown are written out: a run of a million failures is summed up at once.
    qsizetype moreFailed = 0, moreKept = 0;
    // A full list is tested before the line is built, so past the twentieth entry a failure costs
    // only a count. Kept files are taken out first, which leaves the last branch with neither flag
    // set; FailureReason then gives the encoder's words or how it ended. The three values go into
    // one arg call, so a "%2" inside a path is not taken for a placeholder.
    for (const EncodeFailure& failure : failures) {
        if (failure.keptExisting && kept.size() == kMaxLines)
            ++moreKept;
        else if (failure.keptExisting)
            kept << ShownPath(failure.path);
        else if (failed.size() == kMaxLines)
            ++moreFailed;
        else if (failure.wouldReplace)
            failed << QCoreApplication::translate("EncodeReport",
                                                  "%1: not encoded, its MP3 would replace one this run wrote")
                          .arg(ShownPath(failure.path));
        else
            failed << QCoreApplication::translate("EncodeReport", "%1: %2; command: %3")
                          .arg(ShownPath(failure.path), FailureReason(failure),
                               ShownPath(failure.commandLine));
    }
    // One line per kind of note, with the files it covers in list order: ten compressed sources
    // kept are one note, not ten. A note of one file reads as before, its path first.
    struct Kind {
        QString text;
        // These point into the caller's `notes`, which outlives the call, so no path is copied.
        std::vector<const std::string*> paths;
        bool sourceKept = false;
    };
    std::vector<Kind> kinds;
    // Maps a note's text to its position in `kinds`. A position stays right when the vector grows
    // and moves its elements, where a pointer would not.
    std::unordered_map<QString, size_t> kindOf;
    const auto add = [&](const QString& text, const std::string& path, bool sourceKept) {
        // The size before the push is the position the new kind will get, so emplace and push_back
        // must stay together. The first note with a given text stores, say, 0 and adds a kind; the
        // next one with that text finds 0 and only adds its path.
        const auto [found, added] = kindOf.emplace(text, kinds.size());
        if (added)
            kinds.push_back({text, {}, sourceKept});
        kinds[found->second].paths.push_back(&path);
    };
    // The same sentence stands in NoteText and, after "%1: ", in the one-file line below; a change
    // of wording has to reach all three.
    const QString keptText = QCoreApplication::translate(
        "EncodeReport", "kept: only uncompressed sound files are deleted after encoding");
    for (const EncodeNote& note : notes) {
        for (const std::string& warning : note.warnings)
            add(QString::fromUtf8(warning), note.path, false);
        if (note.sourceKept)
            add(keptText, note.path, true);
    }
    constexpr size_t kMaxFiles = 20;
    for (const Kind& kind : kinds) {
        if (kind.paths.size() == 1) {
            const QString path = ShownPath(*kind.paths[0]);
            noted << (kind.sourceKept
                          ? QCoreApplication::translate(
                                "EncodeReport",
                                "%1: kept: only uncompressed sound files are deleted after encoding")
                                .arg(path)
                          : QCoreApplication::translate("EncodeReport", "%1: %2").arg(path, kind.text));
            continue;
        }
        QStringList lines{QCoreApplication::translate("EncodeReport", "%1 (%2 files):")
                              .arg(kind.text)
                              .arg(kind.paths.size())};
        for (size_t i = 0; i < kind.paths.size() && i < kMaxFiles; ++i)
            lines << QStringLiteral("    ") + ShownPath(*kind.paths[i]);
        // The test also keeps the unsigned subtraction from wrapping around. With 23 files, 20 are
        // listed and the last line tells of 3 more.
        if (kind.paths.size() > kMaxFiles)
            lines << QStringLiteral("    ") + QCoreApplication::translate("EncodeReport", "... and %1 more.")
                                                  .arg(kind.paths.size() - kMaxFiles);
        // The whole block goes in as one entry, so the limit in Part counts kinds of note, not the
        // files under them.
        noted << lines.join(QLatin1Char('\n'));
    }
    // Parts with nothing in them are left out, heading included, so a run without failures or
    // notes gives an empty string.
    QStringList parts;
    if (!failed.isEmpty())
        parts << Part(QCoreApplication::translate("EncodeReport", "Gogo reported errors for these files:\n"),
                      failed, moreFailed);
    if (!kept.isEmpty())
        parts << Part(
            QCoreApplication::translate("EncodeReport",
                                        "Not encoded, since their MP3 files already exist and were kept:\n"),
            kept, moreKept);
    if (!noted.isEmpty())
        parts << Part(QCoreApplication::translate("EncodeReport", "Encoded, with these notes:\n"), noted);
    return parts.join(QStringLiteral("\n\n"));
}
