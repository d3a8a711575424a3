// User-level entries in the freedesktop shared MIME database ($XDG_DATA_HOME/mime), the type's
// icons in hicolor and the default application in $XDG_CONFIG_HOME/mimeapps.list.
#pragma once

#include "platform/Platform.h"

#include <string>

namespace mimedb {

bool IsInstalled(const std::string& type);
int Install(const MimeTypeDefinition& definition);
int Delete(const std::string& type);

} // namespace mimedb
