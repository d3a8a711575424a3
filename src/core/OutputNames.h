// Where the encoder writes each entry's MP3, and which entries of a run would write the same file:
// the second would silently replace the first, and with "delete" on, both sound files are gone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The MP3 file name for an input path.
using Mp3NameRule = std::function<std::string(const std::string& inputPath)>;

// The bundled encoder's own rule: the file name without a final ".wav" (any letter case) or an
// extension of the sound format it holds, then ".mp3".
std::string BundledMp3Name(const std::string& inputPath);

// The MP3 the encoder writes for `input`: in `outputDir`, or beside the input when that is empty.
std::string OutputPath(const std::string& input, const std::string& outputDir,
                       const Mp3NameRule& mp3Name = BundledMp3Name);

// What tells two output paths apart: the same text for every spelling of one file's place (links
// and ".." in its folder resolved as far as the folder exists).
std::string OutputIdentity(const std::string& outputPath);

struct OutputCollision {
    std::string output;          // the MP3 the entries would all write, as the first one names it
    std::vector<size_t> entries; // indices into the inputs, in list order
};

// The groups of inputs whose MP3s would be one file, in the order of each group's first entry.
std::vector<OutputCollision> CollidingOutputs(const std::vector<std::string>& inputs,
                                              const std::string& outputDir,
                                              const Mp3NameRule& mp3Name = BundledMp3Name);

class OutputLayout;
// The same where each MP3 goes as `layout` says; `done` (when given) hears now and then how many
// inputs are checked. `foldCase`: the MP3s go to a file system that takes names differing only in
// letter case for one (FAT, exFAT).
std::vector<OutputCollision> CollidingOutputs(const std::vector<std::string>& inputs,
                                              const OutputLayout& layout,
                                              const std::function<void(size_t)>& done = {},
                                              bool foldCase = false);

// `path` with each letter of its UTF-8 in one case, as FAT and exFAT compare names; bytes that are
// not UTF-8 stay as they are.
std::string CaseFolded(std::string_view path);
