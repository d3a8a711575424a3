#include "core/EncodeReport.h"

#include "core/Paths.h"
#include "core/ShownText.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstring>

namespace {

// A heading and its lines, the first twenty of them.
QString Part(const QString& heading, const QStringList& lines)
{
    constexpr qsizetype kMaxLines = 20;
    QStringList shown = lines.mid(0, kMaxLines);
    if (lines.size() > kMaxLines)
        shown
            << QCoreApplication::translate("EncodeReport", "... and %1 more.").arg(lines.size() - kMaxLines);
    return heading + shown.join(QLatin1Char('\n'));
}

} // namespace

QString HowItEnded(int exitStatus, int termSignal)
{
    if (termSignal != 0)
        return QCoreApplication::translate("EncodeReport", "killed by signal %1 (%2)")
            .arg(termSignal)
            .arg(QString::fromLocal8Bit(strsignal(termSignal)));
    return QCoreApplication::translate("EncodeReport", "exit status %1").arg(exitStatus);
}

QString FailureReason(const EncodeFailure& failure)
{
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
    for (const EncodeFailure& failure : failures) {
        if (!failure.keptExisting)
            return true;
    }
    return false;
}

QString EncodeErrorsText(const std::vector<EncodeFailure>& failures, const std::vector<EncodeNote>& notes)
{
    QStringList failed, kept, noted;
    for (const EncodeFailure& failure : failures) {
        if (failure.keptExisting)
            kept << ShownPath(failure.path);
        else if (failure.wouldReplace)
            failed << QCoreApplication::translate("EncodeReport",
                                                  "%1: not encoded, its MP3 would replace one this run wrote")
                          .arg(ShownPath(failure.path));
        else
            failed << QCoreApplication::translate("EncodeReport", "%1: %2; command: %3")
                          .arg(ShownPath(failure.path), FailureReason(failure),
                               ShownPath(failure.commandLine));
    }
    for (const EncodeNote& note : notes) {
        for (const std::string& warning : note.warnings)
            noted << QCoreApplication::translate("EncodeReport", "%1: %2")
                         .arg(ShownPath(note.path), QString::fromUtf8(warning));
        if (note.sourceKept)
            noted << QCoreApplication::translate(
                         "EncodeReport", "%1: kept: only uncompressed sound files are deleted after encoding")
                         .arg(ShownPath(note.path));
    }
    QStringList parts;
    if (!failed.isEmpty())
        parts << Part(QCoreApplication::translate("EncodeReport", "Gogo reported errors for these files:\n"),
                      failed);
    if (!kept.isEmpty())
        parts << Part(
            QCoreApplication::translate("EncodeReport",
                                        "Not encoded, since their MP3 files already exist and were kept:\n"),
            kept);
    if (!noted.isEmpty())
        parts << Part(QCoreApplication::translate("EncodeReport", "Encoded, with these notes:\n"), noted);
    return parts.join(QStringLiteral("\n\n"));
}
