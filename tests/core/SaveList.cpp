// Saves a list as whoever runs it, for the tests that save as another user:
// save_list LIST [ENTRY...] exits with the save's result.
#include "core/ListFile.h"
#include "platform/Platform.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 100;
    return int(SaveListFile(ThePlatform(), argv[1], std::vector<std::string>(argv + 2, argv + argc)));
}
