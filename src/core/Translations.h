// The program's texts in the user's language.
#pragma once

class QLocale;

// Installs the catalogue for `locale` (the program's own and Qt's, for its standard dialogs) in
// place of any installed before. Answers whether the program's own catalogue was found; without
// one the texts stay English, the language they are written in.
bool InstallTranslations(const QLocale& locale);
