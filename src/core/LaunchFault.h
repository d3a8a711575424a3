// Why an encoder could not be started, found from the file itself, so that the alert can tell the
// user what to mend.
#pragma once

#include <string>

struct LaunchFault {
    enum Kind {
        NotFound,           // nothing is there (any more)
        NotExecutable,      // a file this user may not run
        NotAProgram,        // a folder, a device, or a file that is neither a program nor a script
        MissingInterpreter, // a script whose interpreter is not there
        Unknown,            // a program that looks runnable; the system refused it all the same
    };
    Kind kind = Unknown;
    std::string interpreter; // for MissingInterpreter: the one its first line names
};

// Looks at what lies at `executable` (links followed): whether it is there, whether this user may
// run it, and whether it starts as a program ("\x7fELF") or a script ("#!") does.
LaunchFault DiagnoseLaunch(const std::string& executable);
