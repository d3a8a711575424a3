// Built from every object of the platform library and nothing else: it links only while the
// platform needs nothing from the code above it.
#include "platform/Platform.h"

int main()
{
    return ThePlatform().ExecutablePath().empty() ? 1 : 0;
}
