/*
 * Forwards a launch to the program's platform object, returning its result unchanged.
 */
#include "TarnwickLaunch.h"

#include "platform/Platform.h"

int TarnwickLaunch(const std::string& executable, const std::vector<std::string>& arguments, pid_t* team)
{
    return ThePlatform().Launch(executable, arguments, team);
}
