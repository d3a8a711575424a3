// Starts one encoder process.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class Platform;

// Starts `executable` with exactly `arguments`, its output into `output` (inherited when -1) and
// `handed` as its one further descriptor (none when -1), in a session of its own unless
// `ownSession` is false; 0 with the new process id in `team`, or the error.
int TarnwickLaunch(Platform& platform, const std::string& executable,
                   const std::vector<std::string>& arguments, pid_t* team, int output = -1, int handed = -1,
                   bool ownSession = true);
