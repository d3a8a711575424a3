// Paths are kept as the file system's bytes; text is what people see and type. The two meet here,
// decoded and encoded as the file system encodes names.
#pragma once

#include <QString>
#include <QUrl>

#include <string>

// A stored path as text to show.
QString FromPath(const std::string& path);

// Text naming a file (typed, or handed over by Qt) as the bytes the file system stores.
std::string ToPath(const QString& text);

// The file:// address of an absolute path, percent-encoded from its bytes: a name that is no UTF-8
// keeps its bytes, where text would have turned them into U+FFFD.
QUrl FileUrl(const std::string& path);
