// What kind of file system a folder is on, as far as the names it can hold go.
#pragma once

#include <string>

// Whether `folder`, or the nearest folder above it that exists, is on a FAT or exFAT file system
// (a memory card, a car's stick), which cannot hold every name Linux can.
bool OnFatFileSystem(const std::string& folder);
