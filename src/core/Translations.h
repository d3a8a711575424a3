// The program's texts in the user's language.
#pragma once

class QLocale;
class QString;

// Installs the catalogue for `locale` (the program's own and Qt's, for its standard dialogs) in
// place of any installed before. Answers whether the program's own catalogue was found; without
// one the texts stay English, the language they are written in.
bool InstallTranslations(const QLocale& locale);

// The language of the program's catalogue in use ("de"), empty while the texts are English.
QString TranslationLanguage();
