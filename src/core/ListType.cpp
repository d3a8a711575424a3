#include "core/ListType.h"

#include "Tarnwick.h"

#include <QFile>

const char* const kIcon16Resource = ":/icons/tarnwick-16.png";
const char* const kIcon32Resource = ":/icons/tarnwick-32.png";

namespace {

std::string ReadResource(const char* name)
{
    QFile file(QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

} // namespace

std::string DesktopExecArgument(const std::string& argument)
{
    // Quoting first: inside double quotes, " ` $ and \ take a backslash, and % doubles as every
    // literal % in Exec must.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // Then the escapes of every string value, which readers undo before they unquote.
    std::string escaped;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

MimeTypeDefinition ListTypeDefinition(const std::string& executable)
{
    MimeTypeDefinition definition;
    definition.type = LIST_MIME_TYPE;
    definition.description = "Tarnwick list";
    definition.extension = "twl";
    definition.subClassOf = "text/plain";
    definition.iconName = "text-x-Tarnwick-list";
    definition.icon16Png = ReadResource(kIcon16Resource);
    definition.icon32Png = ReadResource(kIcon32Resource);
    definition.desktopEntryId = DESKTOP_ENTRY_ID;
    // Written only where no installed entry exists, for a program run from where it was built.
    // It opens lists without cluttering the menus, and shows the list type's icon, which the
    // installation has just put in place and which is the program's own picture.
    std::string& entry = definition.desktopEntry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += std::string("Name=") + APP_NAME + "\n";
    entry += std::string("Comment=") + APP_LONG_INFO + "\n";
    entry += "Exec=" + DesktopExecArgument(executable) + " %F\n";
    entry += "Icon=" + definition.iconName + "\n";
    entry += "Terminal=false\n";
    entry += "NoDisplay=true\n";
    entry += std::string("MimeType=") + LIST_MIME_TYPE + ";\n";
    return definition;
}
