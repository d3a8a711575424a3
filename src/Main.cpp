#include "TarnwickApp.h"
#include "core/Translations.h"
#include "platform/FontConfigWarmUp.h"
#include "platform/LibraryUserFiles.h"

#include <QLocale>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    KeepLibrariesFromOddUserFiles();
    const FontConfigWarmUp fonts;
    TarnwickApp app(argc, argv);
    InstallTranslations(QLocale::system());
    // The command line holds nothing but files handed over by the desktop (%F), taken as the bytes
    // the system passed: a name that is not valid in the locale's encoding must still name its file.
    // Qt has already taken out its own options.
    return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
