#include "core/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// Kept for the life of the program: the application only points at them.
QTranslator program;
} // namespace

QString TranslationLanguage()
{
    return program.isEmpty() ? QString() : program.language().section(QLatin1Char('_'), 0, 0);
}

bool InstallTranslations(const QLocale& locale)
{
    static QTranslator toolkit;
    QCoreApplication::removeTranslator(&program);
    QCoreApplication::removeTranslator(&toolkit);

    // Built into the program, so a moved or unpacked program still finds them.
    const bool found =
        program.load(locale, QStringLiteral("tarnwick"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    if (found)
        QCoreApplication::installTranslator(&program);
    // Qt's own texts (file panel, message box buttons) come with the system's Qt translations.
    if (found && toolkit.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkit);
    return found;
}
