#include "core/EncodeReport.h"

#include "core/Paths.h"

#include <QStringList>

#include <cstring>

QString HowItEnded(int exitStatus, int termSignal)
{
    if (termSignal != 0)
        return QStringLiteral("killed by signal %1 (%2)")
            .arg(termSignal)
            .arg(QString::fromLocal8Bit(strsignal(termSignal)));
    return QStringLiteral("exit status %1").arg(exitStatus);
}

QString EncodeErrorsText(const std::vector<EncodeFailure>& failures)
{
    constexpr size_t kMaxLines = 20;
    QStringList lines;
    for (size_t i = 0; i < failures.size() && i < kMaxLines; ++i) {
        const EncodeFailure& failure = failures[i];
        lines << QStringLiteral("%1: %2; command: %3")
                     .arg(FromPath(failure.path), HowItEnded(failure.exitStatus, failure.termSignal),
                          FromPath(failure.commandLine));
    }
    if (failures.size() > kMaxLines)
        lines << QStringLiteral("... and %1 more.").arg(failures.size() - kMaxLines);
    return QStringLiteral("Gogo reported errors for these files:\n") + lines.join(QLatin1Char('\n'));
}
