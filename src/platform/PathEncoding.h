// Paths are kept as the file system's bytes; text is what people see and type. The two meet here,
// decoded and encoded as the file system encodes names.
#pragma once

#include <QString>

#include <string>

// A stored path as text to show.
QString FromPath(const std::string& path);

// Text naming a file (typed, or handed over by Qt) as the bytes the file system stores.
std::string ToPath(const QString& text);
