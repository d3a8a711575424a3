/*
 * Writes an encoder's options and file in two forms: one string to read, and a list of separate
 * arguments. OptionString and OptionArguments test the same fields in the same order, so an option
 * added to one must be added to the other. CommandLine and CommandArguments then put the path
 * last, and FileOptions fits the output folder to one file beforehand.
 */
#include "core/EncoderCommand.h"

#include "core/OutputLayout.h"

namespace {

bool HasSpace(const std::string& text)
{
    return text.find(' ') != std::string::npos;
}

std::string Quoted(const std::string& text)
{
    return '"' + text + '"';
}

} // namespace

std::string OptionString(const EncoderOptions& options)
{
    std::string text;
    // Zero leaves out the bit rate and the mode, but quality 0 is a real value, so only a negative
    // one is left out. Each option ends in a space, which lets CommandLine append the path
    // directly: 128 and 0 give "-b 128 -v 0 ".
    if (options.bitRate != 0)
        text += "-b " + std::to_string(options.bitRate) + ' ';
    if (options.quality >= 0)
        text += "-v " + std::to_string(options.quality) + ' ';
    // The std::string is needed: adding a character to the bare literal would move its pointer
    // instead of appending.
    if (options.mode != 0)
        text += std::string("-m ") + options.mode + ' ';
    if (!options.outputDir.empty())
        text += "-o " + (HasSpace(options.outputDir) ? Quoted(options.outputDir) : options.outputDir) + ' ';
    if (options.disablePsycho)
        text += "-nopsy ";
    if (options.deleteWave)
        text += "-delete ";
    return text;
}

std::vector<std::string> OptionArguments(const EncoderOptions& options)
{
    std::vector<std::string> arguments;
    if (options.bitRate != 0) {
        arguments.push_back("-b");
        arguments.push_back(std::to_string(options.bitRate));
    }
    if (options.quality >= 0) {
        arguments.push_back("-v");
        arguments.push_back(std::to_string(options.quality));
    }
    if (options.mode != 0) {
        arguments.push_back("-m");
        arguments.push_back(std::string(1, options.mode));
    }
    if (!options.outputDir.empty()) {
        arguments.push_back("-o");
        // No quotes here, unlike in the readable form: the folder is an element of its own, so a
        // space does not split it.
        arguments.push_back(options.outputDir);
    }
    if (options.disablePsycho)
        arguments.push_back("-nopsy");
    if (options.deleteWave)
        arguments.push_back("-delete");
    return arguments;
}

std::string CommandLine(const std::string& optionString, const std::string& path)
{
    return optionString + (HasSpace(path) ? Quoted(path) : path);
}

std::vector<std::string> CommandArguments(const std::vector<std::string>& optionArguments,
                                          const std::string& path)
{
    std::vector<std::string> arguments = optionArguments;
    arguments.push_back(path);
    return arguments;
}

EncoderOptions FileOptions(const EncoderOptions& options, const OutputLayout& layout, const std::string& path)
{
    // Works on a copy, so the options passed in stay the same for the next file. An empty folder
    // from the layout leaves "-o" out.
    EncoderOptions own = options;
    own.outputDir = layout.FolderFor(path);
    return own;
}
