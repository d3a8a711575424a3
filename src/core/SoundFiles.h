// Which files are sound files the bundled encoder reads, by name, and those inside a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// "*.wav", "*.flac", ...: a name pattern for each extension the encoder reads, for a file panel.
std::vector<std::string> SoundFilePatterns();

// Whether `name` ends in one of those extensions (any letter case).
bool IsSoundFileName(std::string_view name);

// The sound files in `folder` and the folders below it, as the folder's path followed by their names,
// in name order: each folder's names compared as people read them ("2" before "10", letter case
// aside), a subfolder's files in the place of its name. Hidden names are skipped, and so are links to
// folders, which could lead back up the tree; links to files count as the files. An unreadable
// folder contributes nothing.
std::vector<std::string> SoundFilesIn(const std::string& folder);

// Whether `name` ends in ".mp3" (any letter case): what an encoder makes, and may read again.
bool IsMp3Name(std::string_view name);
