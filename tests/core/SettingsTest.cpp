// The settings codec, and the settings on a real executable file in the build tree.
#include "core/Settings.h"
#include "platform/LinuxPlatform.h"

#include "Immutable.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Checks how settings are decoded from raw bytes and how they are kept as extended attributes on
// an executable file. The codec tests pass a read status and bytes straight to the decoders. The
// SettingsFile tests write to a temporary file and read it back, both through ReadSettings and as
// raw attributes, so that the stored form is pinned as well as the round trip. The parameterised
// test at the end repeats this on a file made read-only in different ways.
TEST(SettingsCodec, LocationTakesTheTextBeforeItsNulOrTheFallback)
{
    // With its NUL this makes 1024 bytes, the longest location that can be read back.
    const std::string longest(1023, 'l');
    // The s suffix keeps NUL bytes inside the strings; a plain literal would be cut at the first
    // one. A status other than 0 gives the fallback even when the bytes hold a usable location.
    const struct {
        int status;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {0, "/usr/bin/gogo\0"s, "/usr/bin/gogo"},
        {0, "\0"s, ""},                                    // a stored empty location stays empty
        {0, "/a b/gogo\0stale tail"s, "/a b/gogo"},        // bytes after the NUL are ignored
        {0, "/no/terminator", "/no/terminator"},           // short and unterminated: what was read
        {0, longest + '\0', longest},                      // fills the 1024 bytes exactly
        {0, std::string(1024, 'x'), "FALLBACK"},           // full without a NUL
        {0, std::string(1500, 'x') + '\0', "FALLBACK"},    // its NUL lies beyond what is read
        {0, "short\0"s + std::string(2000, 'x'), "short"}, // longer, but the NUL comes early
        {ENODATA, "", "FALLBACK"},
        {EACCES, "/read/anyway\0"s, "FALLBACK"},
        {ENOTSUP, "", "FALLBACK"},
    };
    for (const auto& c : cases) {
        // Cut to 40 characters, so that the long cases do not flood a failure message.
        SCOPED_TRACE(c.bytes.substr(0, 40) + " status " + std::to_string(c.status));
        EXPECT_EQ(DecodeLocation(c.status, c.bytes, "FALLBACK"), c.expected);
    }
}

TEST(SettingsCodec, FlagIsOneByteZeroOrOne)
{
    // Only status 0 with a single byte of 0 or 1 counts as stored. The byte 7 appears with both
    // fallbacks to show that the fallback is returned rather than a fixed value, and "1" is the
    // character, byte 49, so it is refused too.
    const struct {
        int status;
        std::string bytes;
        bool fallback;
        bool expected;
    } cases[] = {
        {0, "\1", false, true}, {0, "\0"s, true, false},       {0, "\7", false, false},
        {0, "\7", true, true},  {0, "\1\0"s, false, false},    {0, "", true, true},
        {0, "1", false, false}, {ENODATA, "\1", false, false}, {EIO, "\0"s, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, status " + std::to_string(c.status));
        EXPECT_EQ(DecodeBool(c.status, c.bytes, c.fallback), c.expected);
    }
}

TEST(SettingsCodec, DefaultLocationIsGogoBesideTheExecutable)
{
    EXPECT_EQ(DefaultGogoLocation("/opt/tarnwick/bin/tarnwick"), "/opt/tarnwick/bin/gogo");
    // The path is tidied as text: "." goes away and "x/.." cancels out, although no such folder
    // need exist.
    EXPECT_EQ(DefaultGogoLocation("/opt/./x/../bin/tarnwick"), "/opt/bin/gogo");
    // A relative path is resolved against the current directory.
    EXPECT_EQ(DefaultGogoLocation("bin/tarnwick"), (std::filesystem::current_path() / "bin/gogo").string());
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        executable = dir.path().toStdString() + "/tarnwick";
        std::ofstream(executable) << "#!/bin/sh\n";
        chmod(executable.c_str(), 0755);
    }

    // Reads an attribute without the decoder, so that a test sees the bytes as stored.
    std::string Raw(const char* name)
    {
        std::string bytes;
        EXPECT_EQ(platform.ReadAttr(executable, name, &bytes), 0) << name;
        return bytes;
    }

    // Creates the parent folder first, since QTemporaryDir does not make missing parents. Static,
    // as it is called while the fixture's members are still being initialised.
    static QString Template()
    {
        std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
        return QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/settings-XXXXXX");
    }

    LinuxPlatform& platform = LinuxPlatform::Instance();
    QTemporaryDir dir{Template()};
    std::string executable;
};

// Compares field by field, so a field added to Settings must be added here or a difference in it
// goes unnoticed.
void ExpectSame(const Settings& actual, const Settings& expected)
{
    EXPECT_EQ(actual.gogoLocation, expected.gogoLocation);
    EXPECT_EQ(actual.dontCloseOnAdd, expected.dontCloseOnAdd);
    EXPECT_EQ(actual.dontClearOnOpen, expected.dontClearOnOpen);
    EXPECT_EQ(actual.selfRegisterMimeType, expected.selfRegisterMimeType);
}

TEST_F(SettingsFile, FirstStartGivesTheDefaults)
{
    ExpectSame(ReadSettings(platform, executable), {DefaultGogoLocation(executable), false, false, true});
}

TEST_F(SettingsFile, AllFourRoundTripInTheirStoredForm)
{
    // Every value differs from its default, so a setting that was not stored would show when read
    // back.
    const Settings chosen{"/music tools/\"gogo\" 2", true, true, false};
    WriteSettings(platform, executable, chosen);
    EXPECT_EQ(Raw("gogo_location"), chosen.gogoLocation + '\0');
    EXPECT_EQ(Raw("dont_close_on_add"), "\1");
    EXPECT_EQ(Raw("dont_clear_on_open"), "\1");
    EXPECT_EQ(Raw("self_register_mime_type"), "\0"s);
    ExpectSame(ReadSettings(platform, executable), chosen);
}

TEST_F(SettingsFile, LocationsAtTheLimitsReadBackAsStored)
{
    for (const std::string& location : {std::string(1023, 'g'), std::string()}) {
        SCOPED_TRACE(location.size());
        WriteSettings(platform, executable, {location, false, false, true});
        // The NUL is stored too, so even an empty location takes one byte and stays distinct from
        // a missing one.
        EXPECT_EQ(Raw("gogo_location").size(), location.size() + 1);
        EXPECT_EQ(ReadSettings(platform, executable).gogoLocation, location);
    }
}

TEST_F(SettingsFile, GarbageGivesTheDefaults)
{
    // Each attribute is wrong in its own way: a location without a NUL in 1024 bytes, a flag of
    // two bytes, a flag that is neither 0 nor 1, and an empty flag.
    platform.WriteAttr(executable, "gogo_location", std::string(1024, 'x'));
    platform.WriteAttr(executable, "dont_close_on_add", "\1\1");
    platform.WriteAttr(executable, "dont_clear_on_open", "\7");
    platform.WriteAttr(executable, "self_register_mime_type", "");
    ExpectSame(ReadSettings(platform, executable), {DefaultGogoLocation(executable), false, false, true});
}

TEST_F(SettingsFile, OneMissingSettingTakesItsDefaultAlone)
{
    WriteSettings(platform, executable, {"/x/gogo", true, true, false});
    // The system call needs the full name with its "user." prefix, which the platform's own
    // functions are called without.
    removexattr(executable.c_str(), "user.dont_clear_on_open");
    ExpectSame(ReadSettings(platform, executable), {"/x/gogo", true, false, false});
}

// Ways an executable is read-only, for the superuser as well. Each returns how to undo it, or
// nothing when this machine does not allow it.
struct ReadOnlyWay {
    const char* name;
    std::function<std::function<void()>(const std::string& path)> make;
};

// Lets GoogleTest print the parameter by name.
std::ostream& operator<<(std::ostream& out, const ReadOnlyWay& way)
{
    return out << way.name;
}

// The superuser is not stopped by mode bits, so run as root the test passes only if the code under
// test looks at the bits itself.
std::function<void()> WithoutWriteBits(const std::string& path)
{
    chmod(path.c_str(), 0555);
    // Captures the path by value, since the function returned outlives this call.
    return [path] { chmod(path.c_str(), 0755); };
}

class ReadOnlyExecutable : public SettingsFile, public ::testing::WithParamInterface<ReadOnlyWay> {};

TEST_P(ReadOnlyExecutable, IsReadAndNotWritten)
{
    const Settings stored{"/stored/gogo", true, false, false};
    WriteSettings(platform, executable, stored);
    // Undone whatever happens, or the build tree could not be removed.
    struct Undo {
        std::function<void()> undo;
        ~Undo()
        {
            // Empty when the file could not be made read-only; calling an empty std::function
            // would throw.
            if (undo)
                undo();
        }
    } const readOnly{GetParam().make(executable)};
    if (!readOnly.undo)
        GTEST_SKIP() << "this machine cannot make a file read-only that way";

    ExpectSame(ReadSettings(platform, executable), stored);
    // Each of the four values differs from the stored one, so any that got through would show in
    // the next comparison.
    WriteSettings(platform, executable, {"/other/gogo", false, true, true});
    ExpectSame(ReadSettings(platform, executable), stored);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, ReadOnlyExecutable,
                         ::testing::Values(ReadOnlyWay{"WithoutWriteBits", WithoutWriteBits},
                                           ReadOnlyWay{"Immutable", MakeImmutable}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
