// The folder a run writes its MP3s to, looked at before the run starts: one that is missing is made
// (its parents too) as the run starts; one that cannot be written to, or cannot be made, stops the
// run before any file is tried, with one reason.
#pragma once

#include <string>
#include <system_error>

struct OutputFolderCheck {
    enum Kind {
        Ready,        // there (or none given: each MP3 goes beside its source)
        Missing,      // can be made
        NotAFolder,   // something else has its name
        ReadOnly,     // there, but this user may not write to it
        CannotBeMade, // missing, and `blocker` stands in the way
    };
    Kind kind = Ready;
    std::string blocker; // the nearest existing path above a folder that cannot be made
    std::error_code error;
};

OutputFolderCheck CheckOutputFolder(const std::string& folder);

// Makes a missing output folder with its parents; no error when it is there already.
std::error_code MakeOutputFolder(const std::string& folder);
