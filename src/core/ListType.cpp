#include "core/ListType.h"

// Placeholder until the list type registration lands.
MimeTypeDefinition ListTypeDefinition(const std::string&)
{
    return {};
}
