// Turning what the desktop hands over into the absolute paths the program stores.
#pragma once

#include <QString>

#include <string>

// Links traversed: the canonical path of what `path` names. A path that names nothing (a dangling
// link, a missing file) comes back absolute and normalised, so the caller's own error tells.
std::string TraversedPath(const std::string& path);

// Links not traversed: absolute and normalised, a link's own path.
std::string UntraversedPath(const std::string& path);

// A stored path (the file system's bytes) as text to show, decoded as the file system encodes.
QString FromPath(const std::string& path);

// Whether something exists at `path` once links are traversed.
bool ExistsTraversed(const std::string& path);
