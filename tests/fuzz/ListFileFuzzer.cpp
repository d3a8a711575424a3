// Arbitrary bytes as a list file. The reader must keep its contract: never more entries than
// lines, never an entry with a line break in it, the same entries every time, no folder an entry
// came in with that leads out of the output folder, and what it reads written back reads the same.
#include "core/ListFile.h"

#include "Check.h"
#include "support/ListText.h"
#include <algorithm>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = ParseListText(text);

    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    Check(entries.size() <= lines);
    for (const std::string& entry : entries)
        Check(entry.find('\n') == std::string::npos);
    Check(ParseListText(text) == entries);

    // A folder an entry came in with stays below the output folder it is joined to.
    std::vector<std::string> folders;
    Check(ParseListText(text, &folders) == entries && folders.size() == entries.size());
    for (const std::string& folder : folders) {
        Check(folder.empty() || folder.front() != '/');
        Check(("/" + folder + "/").find("/../") == std::string::npos);
    }

    // Entries without NUL or CR survive a save and a read unchanged.
    std::vector<std::string> plain;
    for (const std::string& entry : entries) {
        if (entry.find('\0') == std::string::npos && entry.find('\r') == std::string::npos)
            plain.push_back(entry);
    }
    Check(ParseListText(ListFileText(plain)) == plain);
    return 0;
}
