// What Gogo is started with for one file: the options chosen on the Gogo options tab, then the
// file's path. Arguments travel as a vector, each element exactly as it is; the one-line text is
// the readable form shown in error reports.
#pragma once

#include <string>
#include <vector>

struct EncoderOptions {
    int bitRate = 0;       // kbit/s; 0 leaves Gogo's default
    char mode = 0;         // 'm', 's' or 'j'; 0 leaves Gogo's default
    std::string outputDir; // empty: beside the input
    bool disablePsycho = false;
    bool deleteWave = false;
    int quality = -1; // variable bit rate from 0 (best) to 9 (smallest), bitRate its lowest; -1: constant
    bool keepFolders = false; // with an output directory: each MP3 below it in its source's folders
};

// "-b 128 -v 2 -m j -o /music -nopsy -delete " style text: each present element followed by one space,
// a directory holding a space put between double quotes.
std::string OptionString(const EncoderOptions& options);

// The same elements as separate arguments: "-b", "128", "-v", "2", "-m", "j", "-o", dir, "-nopsy",
// "-delete".
std::vector<std::string> OptionArguments(const EncoderOptions& options);

class OutputLayout;
// The options one file is encoded with: the run's, its own output folder as `layout` places it.
EncoderOptions FileOptions(const EncoderOptions& options, const OutputLayout& layout,
                           const std::string& path);

// The option string followed by the path, quoted when it holds a space.
std::string CommandLine(const std::string& optionString, const std::string& path);

// The option arguments followed by the path.
std::vector<std::string> CommandArguments(const std::vector<std::string>& optionArguments,
                                          const std::string& path);
