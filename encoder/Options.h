// The command line of the bundled encoder, and the few decisions that follow from it alone.
// No I/O here: the tests call these directly.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gogo {

enum class ChannelMode { Default, Mono, Stereo, JointStereo };

// -v: LAME's variable bit rate at a quality from 0 (best) to 9 (smallest).
struct VariableBitRate {
    int quality = 4;
    std::optional<int> lowestBitRate; // -b as given alongside -v; none: the lowest rate there is

    bool operator==(const VariableBitRate&) const = default;
};

struct Options {
    int bitRate = 128; // kbit/s as asked; nearestBitRate() makes it legal for the output rate
    ChannelMode mode = ChannelMode::Default;
    std::optional<VariableBitRate> vbr; // none: constant bitRate
    std::optional<std::string> outputDir;
    bool noPsy = false;
    bool deleteInput = false;
    int threads = 0;      // 0: every core this process may use; 1: one encoder from start to end
    std::string corePool; // a FIFO of further cores to take while encoding; empty: none
    std::string input;
    std::optional<std::string> output;

    bool operator==(const Options&) const = default;
};

enum class Action { Encode, Help, Version, Usage };

struct Command {
    Action action = Action::Usage;
    Options options;
    std::string error; // what is wrong with the command line, for Action::Usage
};

// Parses the arguments after the program name. Options may come before or after INPUT; a later
// option overrides an earlier one. An option's value is the next argument, whatever it looks like.
// After "--" every argument is a file.
Command parseArguments(const std::vector<std::string>& args);

// The MP3 sample rate nearest to inputRate (a tie goes to the higher rate).
int nearestSampleRate(int inputRate);

// The bit rates LAME writes at a legal MP3 sample rate, ascending.
std::span<const int> bitRatesFor(int sampleRate);

// The legal bit rate at sampleRate nearest to kbps (a tie goes to the lower rate).
int nearestBitRate(int kbps, int sampleRate);

// Mono for one input channel, whatever was asked; for two, joint stereo unless a mode was asked for.
ChannelMode effectiveMode(ChannelMode asked, int inputChannels);

// OUTPUT if given; otherwise the MP3 name of INPUT (read as inputFormat, libsndfile's format code or 0)
// in the -o directory, or beside INPUT.
std::string outputPathFor(const Options& options, int inputFormat);

std::string usageText();
std::string helpText();

} // namespace gogo
