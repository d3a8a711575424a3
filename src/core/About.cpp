#include "core/About.h"

#include "Tarnwick.h"

const char* const kContactEmail = "tarnwick@example.org";
const char* const kWebSite = "https://tarnwick.example.org/";

namespace {

const char* const kCopyright = "Copyright \u00a9 2026 The Tarnwick developers";

} // namespace

std::string AboutText()
{
    std::string text;
    text += std::string(APP_TITLE) + " (English)\n";
    text += "See readme for instructions and license details.\n";
    text += "\n";
    text += std::string(kCopyright) + "\n";
    text += "\n";
    text += std::string("E-Mail: ") + kContactEmail + "\n";
    text += std::string("Web: ") + kWebSite + "\n\n";
    // This file's own compile time stands for the build's.
    text += "Compiled " __DATE__ " " __TIME__;
    return text;
}
