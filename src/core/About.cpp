#include "core/About.h"

// Placeholder until the about box lands.
const char* const kContactEmail = "";
const char* const kWebSite = "";
std::string AboutText()
{
    return {};
}
