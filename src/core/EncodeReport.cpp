#include "core/EncodeReport.h"

#include "core/Paths.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstring>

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
    if (failure.wouldReplace)
        return QCoreApplication::translate("EncodeReport",
                                           "not encoded, its MP3 would replace one this run wrote");
    return failure.reason.empty() ? HowItEnded(failure.exitStatus, failure.termSignal)
                                  : QString::fromUtf8(failure.reason);
}

QString EncodeErrorsText(const std::vector<EncodeFailure>& failures)
{
    constexpr size_t kMaxLines = 20;
    QStringList lines;
    for (size_t i = 0; i < failures.size() && i < kMaxLines; ++i) {
        const EncodeFailure& failure = failures[i];
        if (failure.wouldReplace) {
            lines << QCoreApplication::translate("EncodeReport",
                                                 "%1: not encoded, its MP3 would replace one this run wrote")
                         .arg(FromPath(failure.path));
            continue;
        }
        lines << QCoreApplication::translate("EncodeReport", "%1: %2; command: %3")
                     .arg(FromPath(failure.path), FailureReason(failure), FromPath(failure.commandLine));
    }
    if (failures.size() > kMaxLines)
        lines << QCoreApplication::translate("EncodeReport", "... and %1 more.")
                     .arg(failures.size() - kMaxLines);
    return QCoreApplication::translate("EncodeReport", "Gogo reported errors for these files:\n") +
           lines.join(QLatin1Char('\n'));
}
