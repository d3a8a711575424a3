// What Tarnwick enters into the desktop's MIME database for its list files.
#pragma once

#include "platform/Platform.h"

#include <string>

// The program's icons, compiled in as Qt resources.
extern const char* const kIcon16Resource;
extern const char* const kIcon32Resource;

// The list type's definition, with the desktop entry that starts `executable` for it.
MimeTypeDefinition ListTypeDefinition(const std::string& executable);

// `argument` as one argument of a desktop entry's Exec key, quoted and escaped so that the
// desktop passes it on unchanged.
std::string DesktopExecArgument(const std::string& argument);
