// What a saved list file must hold, written out here apart from the program's own writer: the
// header, then "0;", the path and an LF for each path.
#pragma once

#include "core/ListFile.h"

#include <string>
#include <vector>

inline std::string ListFileText(const std::vector<std::string>& paths)
{
    std::string text(kListHeader);
    for (const std::string& path : paths)
        text += "0;" + path + "\n";
    return text;
}
