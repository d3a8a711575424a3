// The test binary doubles as a small program that tests start as a child process: with
// TARNWICK_CHILD_MODE set, it does that one job before any test runs and exits.
#pragma once

#include <QProcessEnvironment>

#include <string>
#include <vector>

struct ChildResult {
    int exitCode = -1;
    std::vector<std::string> lines; // what the job reported, one item a line
};

// Modes:
//   "launch"     launches args[0] through the platform, reports its pid, and ends the program
//   "file-types" reports the file type of each path in args
//   "encode-and-quit" starts a run of encoder args[0] over the one entry args[1], reports the
//                encoder's pid, and ends the program while the encoder runs
//   "encode-with-cores" runs encoder args[0] over the one entry args[1] with two cores, to its end
ChildResult RunChildMode(const std::string& mode, const std::vector<std::string>& args,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
