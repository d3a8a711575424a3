// What Tarnwick enters into the desktop's MIME database for its list files.
#pragma once

#include "platform/Platform.h"

#include <string>

// The list type's definition, with the desktop entry that starts `executable` for it.
MimeTypeDefinition ListTypeDefinition(const std::string& executable);
