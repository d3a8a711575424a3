// User-level entries in the freedesktop shared MIME database ($XDG_DATA_HOME/mime), the type's
// icons in hicolor and the default application in $XDG_CONFIG_HOME/mimeapps.list.
#pragma once

#include "platform/Platform.h"

#include <string>
#include <vector>

namespace mimedb {

// Whether `type` (exact letter case) is known to this user's shared MIME database: the user's own
// definitions or any system-wide one.
bool IsInstalled(const std::string& type);

// Writes the user package for the type, compiles the user database, installs the icons, makes the
// desktop entry the type's default (writing the entry when no entry of that id exists anywhere).
// 0, or an errno value; on failure nothing written stays behind.
int Install(const MimeTypeDefinition& definition);

// Removes what Install wrote. ENOENT when the type is not known, EPERM when it is known from
// somewhere other than our user package, else 0 or an errno value.
int Delete(const std::string& type);

// The XDG base directories, with their defaults when unset.
std::string DataHome();
std::string ConfigHome();
std::vector<std::string> DataDirs();

// Where Install puts the package file for `type`.
std::string PackagePath(const std::string& type);

} // namespace mimedb
