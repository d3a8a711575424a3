// The about box's text and the addresses it shows.
#pragma once

#include <string>

extern const char* const kContactEmail;
extern const char* const kWebSite;

// The text of the about box, line by line: name and version, readme hint, copyright, addresses
// and when this program was built.
std::string AboutText();
