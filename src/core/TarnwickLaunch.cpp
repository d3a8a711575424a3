/*
 * Passes a launch request to the platform service unchanged and returns its result, keeping no
 * state itself.
 */
#include "core/TarnwickLaunch.h"

#include "platform/Platform.h"

int TarnwickLaunch(Platform& platform, const std::string& executable,
                   const std::vector<std::string>& arguments, pid_t* team, int output, int handed,
                   bool ownSession)
{
    return platform.Launch(executable, arguments, team, output, handed, ownSession);
}
