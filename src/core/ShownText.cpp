/*
 * Turns names into display text by checking each UTF-16 unit and writing the hidden ones as
 * escapes; paths are converted to text first and take the same route.
 */
#include "core/ShownText.h"

#include "platform/PathEncoding.h"

namespace {

bool Hidden(char32_t code)
{
    // Surrogate halves fall outside these ranges, so characters beyond U+FFFF pass through whole.
    return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0x200E ||
           code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
           code == 0x061C;
}

} // namespace

QString ShownText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (Hidden(code)) {
            const int width = code < 0x80 ? 2 : 4;
            shown += (code < 0x80 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
                     QString::number(code, 16).toUpper().rightJustified(width, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

QString ShownPath(const std::string& path)
{
    return ShownText(FromPath(path));
}
