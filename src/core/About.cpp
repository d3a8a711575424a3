#include "core/About.h"

#include "Tarnwick.h"

#include <QCoreApplication>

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

std::string AboutText()
{
    std::string text;
    // The language the program speaks, in that language.
    text += std::string(APP_TITLE) + " " + Tr(QT_TRANSLATE_NOOP("About", "(English)")) + "\n";
    text += Tr(QT_TRANSLATE_NOOP("About", "See readme for instructions and license details.")) + "\n";
    text += "\n";
    text += std::string(kCopyright) + "\n";
    text += "\n";
    text += Tr(QT_TRANSLATE_NOOP("About", "E-Mail: ")) + kContactEmail + "\n";
    text += Tr(QT_TRANSLATE_NOOP("About", "Web: ")) + kWebSite + "\n\n";
    // The sources' own date when the build gave one; else this file's compile time stands for the build's.
    const std::string_view date = TARNWICK_BUILD_DATE;
    text += Tr(QT_TRANSLATE_NOOP("About", "Compiled ")) +
            (date.empty() ? __DATE__ " " __TIME__ : std::string(date));
    return text;
}
