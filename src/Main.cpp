#include "TarnwickApp.h"

int main(int argc, char** argv)
{
    TarnwickApp app(argc, argv);
    return app.Run();
}
