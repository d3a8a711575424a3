#include "TarnwickApp.h"
#include "core/Translations.h"
#include "platform/FontConfigWarmUp.h"

#include <QLocale>

int main(int argc, char** argv)
{
    const FontConfigWarmUp fonts;
    TarnwickApp app(argc, argv);
    InstallTranslations(QLocale::system());
    // The command line holds nothing but files handed over by the desktop (%F).
    return app.Run(app.arguments().mid(1));
}
