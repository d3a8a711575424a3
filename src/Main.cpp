#include "TarnwickApp.h"

int main(int argc, char** argv)
{
    TarnwickApp app(argc, argv);
    // The command line holds nothing but files handed over by the desktop (%F).
    return app.Run(app.arguments().mid(1));
}
