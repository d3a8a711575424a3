// Turning what the desktop hands over into the absolute paths the program stores.
#pragma once

// FromPath and ToPath live with the platform, which needs them too.
#include "platform/PathEncoding.h"

#include <string>

// Links traversed: the canonical path of what `path` names. A path that names nothing (a dangling
// link, a missing file) comes back absolute and normalised, so the caller's own error tells.
std::string TraversedPath(const std::string& path);

// Links not traversed: absolute and normalised, a link's own path.
std::string UntraversedPath(const std::string& path);

// Whether something exists at `path` once links are traversed.
bool ExistsTraversed(const std::string& path);
