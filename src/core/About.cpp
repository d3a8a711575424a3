#include "core/About.h"

#include "Tarnwick.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <string_view>

const char* const kContactEmail = "tarnwick@example.org";
const char* const kWebSite = "https://tarnwick.example.org/";

namespace {

const char* const kCopyright = "Copyright \u00a9 2026 The Tarnwick developers";

std::string Tr(const char* text)
{
    return QCoreApplication::translate("About", text).toStdString();
}

} // namespace

std::string LocalBuildDate(std::string_view built, const QLocale& locale)
{
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return std::string(built);
    // The compiler pads a day below 10 with a space.
    const QString english = QString::fromUtf8(built.data(), qsizetype(built.size())).simplified();
    const QDateTime moment = QLocale::c().toDateTime(english, QStringLiteral("MMM d yyyy HH:mm:ss"));
    if (!moment.isValid())
        return std::string(built);
    //: How the about box writes when the program was built, as a Qt date format
    //: (QLocale::toString); the month names come from the user's locale.
    const QString format = QCoreApplication::translate("About", "MMM d yyyy HH:mm:ss");
    return locale.toString(moment, format).toStdString();
}

std::string AboutText()
{
    std::string text;
    // The language the program speaks, in that language.
    text += std::string(APP_TITLE) + " " + Tr(QT_TRANSLATE_NOOP("About", "(English)")) + "\n";
    text += Tr(QT_TRANSLATE_NOOP("About", "See readme for instructions and license details.")) + "\n";
    text += "\n";
    text += std::string(kCopyright) + "\n";
    // LAME's licence asks that its use be acknowledged.
    text +=
        Tr(QT_TRANSLATE_NOOP("About", "The bundled encoder contains LAME (libmp3lame), under the LGPL.")) +
        "\n";
    text += "\n";
    text += Tr(QT_TRANSLATE_NOOP("About", "E-Mail: ")) + kContactEmail + "\n";
    text += Tr(QT_TRANSLATE_NOOP("About", "Web: ")) + kWebSite + "\n\n";
    // The sources' own date when the build gave one; else this file's compile time stands for the build's.
    const std::string_view date = TARNWICK_BUILD_DATE;
    text += Tr(QT_TRANSLATE_NOOP("About", "Compiled ")) +
            LocalBuildDate(date.empty() ? std::string_view(__DATE__ " " __TIME__) : date, QLocale());
    return text;
}
