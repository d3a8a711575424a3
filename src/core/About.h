// The about box's text and the addresses it shows.
#pragma once

#include <string>
#include <string_view>

class QLocale;

extern const char* const kContactEmail;
extern const char* const kWebSite;

// The text of the about box, line by line: name and version, readme hint, copyright, addresses
// and when this program was built, that date as the user's locale writes dates.
std::string AboutText();

// `built`, a moment written as the compiler writes its date and time ("Dec 30 2001 23:27:00"), as
// `locale` writes it: unchanged in English, else with the month in that language and in the order
// the program's translation gives. Unchanged too when it cannot be read.
std::string LocalBuildDate(std::string_view built, const QLocale& locale);
