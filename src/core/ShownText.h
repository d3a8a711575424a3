// Names as the views show them: characters that change the direction of the text around them
// (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F, U+061C) and control characters written out as
// \uNNNN or \xNN, as an encoder's reasons are, so that "report\u202Efdp.wav" cannot pass for
// "reportvaw.pdf" and no name can break the line it is on.
#pragma once

#include <QString>

#include <string>

QString ShownText(const QString& text);
// A path (the file system's bytes) as it is shown.
QString ShownPath(const std::string& path);
