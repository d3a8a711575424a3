#include "core/EncoderCommand.h"

// Placeholder until the encoder arguments land.
std::string OptionString(const EncoderOptions&)
{
    return {};
}
std::vector<std::string> OptionArguments(const EncoderOptions&)
{
    return {};
}
std::string CommandLine(const std::string&, const std::string& path)
{
    return path;
}
std::vector<std::string> CommandArguments(const std::vector<std::string>& options, const std::string& path)
{
    std::vector<std::string> arguments = options;
    arguments.push_back(path);
    return arguments;
}
