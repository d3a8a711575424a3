// The encoder's arguments and their readable one-line form.
#include "core/EncoderCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// How the one-line text reads back as words: unquoted spaces separate (runs of them give empty
// words), double quotes group and are dropped, nothing escapes. An empty line has no words. The
// encoder is never started this way; for text without a double quote it must give the same words
// as the argument vector, which is what keeps the readable form honest.
Words SplitCommandLine(const std::string& commandLine)
{
    Words words;
    if (commandLine.empty())
        return words;
    words.emplace_back();
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            words.emplace_back();
        else
            words.back() += c;
    }
    return words;
}

struct Case {
    const char* name;
    EncoderOptions options;
    std::string path;
    std::string commandLine;
    Words arguments;
};

// Built by a function: GCC 12 at -O3 takes braced options in these tables for uninitialised.
EncoderOptions Opts(int bitRate = 0, char mode = 0, std::string outputDir = {}, bool disablePsycho = false,
                    bool deleteWave = false, int quality = -1)
{
    EncoderOptions options;
    options.bitRate = bitRate;
    options.mode = mode;
    options.outputDir = std::move(outputDir);
    options.disablePsycho = disablePsycho;
    options.deleteWave = deleteWave;
    options.quality = quality;
    return options;
}

const std::string kLongDir = "/music/" + std::string(1500, 'd');

const Case kCases[] = {
    {"WorkedExampleAllKinds",
     Opts(128, 'j', "/boot/home/mp3", false, true),
     "/boot/home/wav/track01.wav",
     "-b 128 -m j -o /boot/home/mp3 -delete /boot/home/wav/track01.wav",
     {"-b", "128", "-m", "j", "-o", "/boot/home/mp3", "-delete", "/boot/home/wav/track01.wav"}},
    {"WorkedExampleSpaces",
     Opts(0, 0, "/boot/home/My Music", true, false),
     "/boot/home/wav/Track 01.wav",
     "-o \"/boot/home/My Music\" -nopsy \"/boot/home/wav/Track 01.wav\"",
     {"-o", "/boot/home/My Music", "-nopsy", "/boot/home/wav/Track 01.wav"}},
    {"WorkedExampleDefaults",
     Opts(),
     "/boot/home/wav/a.wav",
     "/boot/home/wav/a.wav",
     {"/boot/home/wav/a.wav"}},
    {"Mono", Opts(0, 'm', "", false, false), "/a.wav", "-m m /a.wav", {"-m", "m", "/a.wav"}},
    {"Stereo", Opts(0, 's', "", false, false), "/a.wav", "-m s /a.wav", {"-m", "s", "/a.wav"}},
    {"JointStereo", Opts(0, 'j', "", false, false), "/a.wav", "-m j /a.wav", {"-m", "j", "/a.wav"}},
    {"SingleSpaceDirectory",
     Opts(0, 0, " ", false, false),
     "/a.wav",
     "-o \" \" /a.wav",
     {"-o", " ", "/a.wav"}},
    {"LeadingAndTrailingSpacesStayInside",
     Opts(0, 0, "  /out dir ", false, false),
     "/a.wav",
     "-o \"  /out dir \" /a.wav",
     {"-o", "  /out dir ", "/a.wav"}},
    {"PathWithSeveralSpacesQuotedOnce",
     Opts(0, 0, "", true, true),
     "/w/a  b c.wav",
     "-nopsy -delete \"/w/a  b c.wav\"",
     {"-nopsy", "-delete", "/w/a  b c.wav"}},
    {"TabIsNoSeparator",
     Opts(0, 0, "/o\tp", false, false),
     "/w/a\tb.wav",
     "-o /o\tp /w/a\tb.wav",
     {"-o", "/o\tp", "/w/a\tb.wav"}},
    // A variable quality comes right after the bit rate, which is then its lowest.
    {"VariableAlone", Opts(0, 0, "", false, false, 0), "/a.wav", "-v 0 /a.wav", {"-v", "0", "/a.wav"}},
    {"VariableWithEverything",
     Opts(128, 'j', "/boot/home/My Music", true, true, 9),
     "/w/a.wav",
     "-b 128 -v 9 -m j -o \"/boot/home/My Music\" -nopsy -delete /w/a.wav",
     {"-b", "128", "-v", "9", "-m", "j", "-o", "/boot/home/My Music", "-nopsy", "-delete", "/w/a.wav"}},
    {"VariableBesideAMode",
     Opts(0, 'm', "", false, false, 2),
     "/a.wav",
     "-v 2 -m m /a.wav",
     {"-v", "2", "-m", "m", "/a.wav"}},
    {"LongDirectoryKeptWhole",
     Opts(320, 0, kLongDir, false, false),
     "/a.wav",
     "-b 320 -o " + kLongDir + " /a.wav",
     {"-b", "320", "-o", kLongDir, "/a.wav"}},
};

class EncoderCommand : public ::testing::TestWithParam<Case> {};

TEST_P(EncoderCommand, TextAndArguments)
{
    const Case& c = GetParam();
    const std::string options = OptionString(c.options);
    EXPECT_EQ(CommandLine(options, c.path), c.commandLine);
    EXPECT_EQ(options, c.commandLine.substr(0, options.size()));
    EXPECT_EQ(CommandArguments(OptionArguments(c.options), c.path), c.arguments);
    // Without double quotes, the readable form reads back as exactly the arguments passed.
    EXPECT_EQ(SplitCommandLine(c.commandLine), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(Table, EncoderCommand, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EncoderCommandText, WorkedExampleLengths)
{
    EXPECT_EQ(OptionString({128, 'j', "/boot/home/mp3", false, true}).size(), 38u);
    EXPECT_EQ(
        CommandLine(OptionString({0, 0, "/boot/home/My Music", true, false}), "/boot/home/wav/Track 01.wav")
            .size(),
        61u);
    EXPECT_EQ(OptionString({}), "");
}

TEST(EncoderCommandText, EveryBitRateGivesItsNumber)
{
    for (int rate : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}) {
        EncoderOptions options;
        options.bitRate = rate;
        const std::string number = std::to_string(rate);
        EXPECT_EQ(OptionString(options), "-b " + number + " ");
        EXPECT_EQ(OptionArguments(options), (Words{"-b", number}));
    }
}

// A double quote in a name would regroup the words of the one-line text (a crafted list entry
// could smuggle in "-delete"); the argument vector carries every name exactly as it is.
TEST(EncoderCommandText, DoubleQuotesNeverChangeTheArguments)
{
    struct QuoteCase {
        EncoderOptions options;
        std::string path;
        Words arguments;
        Words splitText; // what reading the text back would have given
    };
    const QuoteCase cases[] = {
        {Opts(), "/w/x\" -delete \".wav", {"/w/x\" -delete \".wav"}, {"/w/x", "-delete", ".wav"}},
        {Opts(), "/boot/a\"b.wav", {"/boot/a\"b.wav"}, {"/boot/ab.wav"}},
        {Opts(), "/w/say \"hi\" there.wav", {"/w/say \"hi\" there.wav"}, {"/w/say hi there.wav"}},
        {Opts(0, 0, "/out/\"q\" dir", false, false),
         "/a.wav",
         {"-o", "/out/\"q\" dir", "/a.wav"},
         {"-o", "/out/q dir", "/a.wav"}},
        {Opts(0, 0, "/o\"\t\"p", false, false),
         "/w/\"\tb.wav",
         {"-o", "/o\"\t\"p", "/w/\"\tb.wav"},
         {"-o", "/o\tp", "/w/\tb.wav"}},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(CommandArguments(OptionArguments(c.options), c.path), c.arguments) << c.path;
        EXPECT_EQ(SplitCommandLine(CommandLine(OptionString(c.options), c.path)), c.splitText) << c.path;
    }
}

TEST(EncoderCommandText, SplittingRules)
{
    const std::pair<std::string, Words> cases[] = {
        {"", {}},
        {" a", {"", "a"}},
        {"a ", {"a", ""}},
        {"a  b", {"a", "", "b"}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"a b", {"a b"}},
        {"x\"y z\"w", {"xy zw"}},
        {"a\tb", {"a\tb"}},
    };
    for (const auto& [line, words] : cases)
        EXPECT_EQ(SplitCommandLine(line), words) << line;
}

} // namespace
