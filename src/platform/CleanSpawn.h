// Starting a helper program the way every child of ours starts: standard input from /dev/null,
// output inherited or sent where asked, at most one further descriptor handed over on purpose and no
// other of ours, a clean signal state and a session of its own (or a process group of its own, where
// asked).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The number a handed-over descriptor has in the child.
inline constexpr int kHandedDescriptor = 3;

// Starts `executable` (found on PATH when `searchPath`) with `args` after its own name, its standard
// output and error on `output` unless that is -1, and `handed` (unless -1) open as descriptor
// kHandedDescriptor. Returns 0 and stores the process id, or an errno value when it was not started.
// Without `ownSession` it leads a process group of its own in the program's session.
int CleanSpawn(const std::string& executable, const std::vector<std::string>& args, bool searchPath,
               int output, pid_t* pid, int handed = -1, bool ownSession = true);
