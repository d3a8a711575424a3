// Settings for every user: kept in the user's own folder where the executable is not theirs to
// change, read over the executable's values, and an installed copy never changed.
#include "Immutable.h"
#include "core/Settings.h"
#include "platform/LinuxPlatform.h"
#include "platform/RegularFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

class UserSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        executable = root + "/tarnwick";
        std::ofstream(executable) << "#!/bin/sh\n";
        chmod(executable.c_str(), 0755);
        folder = root + "/config/tarnwick";
    }

    std::string UserFile(const char* name) const
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool HasAttributes(const std::string& path) const
    {
        char names[256];
        return listxattr(path.c_str(), names, sizeof names) > 0;
    }

    // Hands the executable to another user, as an installed copy belongs to root.
    void GiveAway()
    {
        const uid_t other = geteuid() == 0 ? 65534 : 0;
        if (chown(executable.c_str(), other, other) != 0)
            GTEST_SKIP() << "cannot hand the file to another user here";
    }

    LinuxPlatform& platform = LinuxPlatform::Instance();
    QTemporaryDir dir{QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/users-XXXXXX")};
    std::string root, executable, folder;
};

TEST_F(UserSettings, AnotherUsersExecutableGivesDefaultsAndTheUsersFolderKeepsChanges)
{
    WriteSettings(platform, executable, {"/site/gogo", true, false, true});
    GiveAway();
    ASSERT_FALSE(ExecutableKeepsSettings(platform, executable));
    const Settings before = ReadSettings(platform, executable, folder);
    EXPECT_EQ(before.gogoLocation, "/site/gogo") << "the executable's values are the defaults";
    EXPECT_TRUE(before.dontCloseOnAdd);

    Settings now = before;
    now.dontClearOnOpen = true;
    now.dontCloseOnAdd = false;
    ASSERT_TRUE(WriteChangedSettings(platform, executable, before, now, folder));
    // The same codec as the attributes; what nobody changed is not stored.
    EXPECT_EQ(UserFile(kDontClearOnOpenAttr), std::string(1, '\1'));
    EXPECT_EQ(UserFile(kDontCloseOnAddAttr), std::string(1, '\0'));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kGogoLocationAttr));
    std::string flag;
    ASSERT_EQ(platform.ReadAttr(executable, kDontClearOnOpenAttr, &flag), 0);
    EXPECT_EQ(flag, std::string(1, '\0')) << "the executable is unchanged";

    const Settings again = ReadSettings(platform, executable, folder);
    EXPECT_EQ(again.gogoLocation, "/site/gogo");
    EXPECT_FALSE(again.dontCloseOnAdd);
    EXPECT_TRUE(again.dontClearOnOpen);
    EXPECT_TRUE(again.selfRegisterMimeType);

    // A value of the user's that does not decode gives the executable's.
    std::ofstream(folder + "/" + kDontCloseOnAddAttr) << "\7";
    EXPECT_TRUE(ReadSettings(platform, executable, folder).dontCloseOnAdd);
}

TEST_F(UserSettings, TheUsersOwnCopyKeepsThemUntilTheUsersFolderHoldsSome)
{
    ASSERT_TRUE(ExecutableKeepsSettings(platform, executable));
    const Settings before = ReadSettings(platform, executable, folder);
    Settings now = before;
    now.dontClearOnOpen = true;
    ASSERT_TRUE(WriteChangedSettings(platform, executable, before, now, folder));
    EXPECT_TRUE(HasAttributes(executable));
    EXPECT_FALSE(std::filesystem::exists(folder));

    // Once the folder holds settings (written while the copy was another's), they stay there, or
    // the older values there would hide the new ones.
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + kDontCloseOnAddAttr) << '\1';
    const Settings read = ReadSettings(platform, executable, folder);
    Settings changed = read;
    changed.dontClearOnOpen = false;
    ASSERT_TRUE(WriteChangedSettings(platform, executable, read, changed, folder));
    EXPECT_EQ(UserFile(kDontClearOnOpenAttr), std::string(1, '\0'));
    EXPECT_FALSE(ReadSettings(platform, executable, folder).dontClearOnOpen);
}

TEST_F(UserSettings, KeptOptionsLiveInTheUsersFolderAloneBesideTheExecutablesSettings)
{
    ASSERT_TRUE(ExecutableKeepsSettings(platform, executable));
    // An attribute of that name on the executable is not where options come from.
    ASSERT_EQ(platform.WriteAttr(executable, "bit_rate", std::string("320 kbps\0", 9)), 0);
    const Settings before = ReadSettings(platform, executable, folder);
    EXPECT_EQ(before.bitRate, "");
    Settings now = before;
    now.keepOptions = true;
    now.bitRate = "192";
    now.outputDir = "/music/mp3 \"new\"";
    now.dontClearOnOpen = true;
    ASSERT_TRUE(WriteChangedSettings(platform, executable, before, now, folder));
    EXPECT_EQ(UserFile("bit_rate"), std::string("192\0", 4));
    EXPECT_EQ(UserFile("keep_options"), std::string(1, '\1'));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kDontClearOnOpenAttr)) << "still the executable's";
    std::string flag;
    EXPECT_EQ(platform.ReadAttr(executable, "keep_options", &flag), ENODATA);

    const Settings again = ReadSettings(platform, executable, folder);
    EXPECT_TRUE(again.keepOptions);
    EXPECT_EQ(again.bitRate, "192");
    EXPECT_EQ(again.outputDir, now.outputDir);
    EXPECT_TRUE(again.dontClearOnOpen);
    EXPECT_FALSE(again.disablePsycho);
}

TEST_F(UserSettings, AnInstalledCopyIsNeverChanged)
{
    // This user owns it and may write it, but it lies under a prefix of installed copies: the
    // package's, never to be changed.
    const std::string prefix = root + "/usr/";
    const std::string installed = prefix + "bin/tarnwick";
    std::filesystem::create_directories(prefix + "bin");
    std::filesystem::copy_file(executable, installed);
    const std::string_view prefixes[] = {prefix};
    ASSERT_TRUE(ExecutableKeepsSettings(platform, installed)) << "outside the installed prefixes";
    EXPECT_FALSE(ExecutableKeepsSettings(platform, installed, prefixes));
    const Settings before = ReadSettings(platform, installed, folder);
    Settings now = before;
    now.selfRegisterMimeType = false;
    ASSERT_TRUE(WriteChangedSettings(platform, installed, before, now, folder, prefixes));
    EXPECT_FALSE(HasAttributes(installed));
    EXPECT_EQ(UserFile(kSelfRegisterMimeTypeAttr), std::string(1, '\0'));
}

TEST_F(UserSettings, WhereNothingCanBeWrittenItIsSaid)
{
    GiveAway();
    // The folder cannot be made: a file stands where its parent should be.
    std::ofstream(root + "/config") << "in the way";
    EXPECT_FALSE(SettingsCanBeKept(platform, executable, folder));
    const Settings before = ReadSettings(platform, executable, folder);
    Settings now = before;
    now.dontClearOnOpen = true;
    EXPECT_FALSE(WriteChangedSettings(platform, executable, before, now, folder));
    EXPECT_TRUE(WriteChangedSettings(platform, executable, before, before, folder)) << "nothing to store";

    std::filesystem::remove(root + "/config");
    EXPECT_TRUE(SettingsCanBeKept(platform, executable, folder));
}

// A folder that takes new files may still refuse a setting: what would fail at quit is said at the
// change.
TEST_F(UserSettings, ASettingItsFolderRefusesIsSaidBeforeQuit)
{
    GiveAway();
    const std::string setting = folder + "/" + kDontClearOnOpenAttr;
    enum What { FolderAtName, ImmutableFile, ImmutableFolder };
    for (const What what : {FolderAtName, ImmutableFile, ImmutableFolder}) {
        SCOPED_TRACE(int(what));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::function<void()> undo = [] {};
        if (what == FolderAtName) {
            std::filesystem::create_directory(setting);
        } else {
            if (what == ImmutableFile)
                std::ofstream(setting, std::ios::binary) << '\0';
            undo = MakeImmutable(what == ImmutableFile ? setting : folder);
            if (!undo) {
                continue; // the file system or the privileges refuse; the folder case stands
            }
        }
        const bool canKeep = SettingsCanBeKept(platform, executable, folder);
        const Settings before = ReadSettings(platform, executable, folder);
        Settings now = before;
        now.dontClearOnOpen = !before.dontClearOnOpen;
        const bool stored = WriteChangedSettings(platform, executable, before, now, folder);
        undo();
        EXPECT_FALSE(stored);
        EXPECT_FALSE(canKeep) << "said at the change";
    }
}

// A file in the user's folder that holds no setting (a FIFO, a device, garbage, something far too
// long) is passed over without waiting, and named for the user once; the others still count.
TEST_F(UserSettings, FilesThatHoldNoSettingAreNamedAndPassedOver)
{
    GiveAway();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(mkfifo((folder + "/" + kGogoLocationAttr).c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder + "/" + kDontCloseOnAddAttr);
    std::ofstream(folder + "/" + kDontClearOnOpenAttr) << "yes";
    std::ofstream(folder + "/" + kSelfRegisterMimeTypeAttr, std::ios::binary) << '\0';
    TakeSkippedFiles();
    const Settings settings = ReadSettings(platform, executable, folder);
    EXPECT_EQ(settings.gogoLocation, DefaultGogoLocation(executable));
    EXPECT_FALSE(settings.dontCloseOnAdd);
    EXPECT_FALSE(settings.dontClearOnOpen);
    EXPECT_FALSE(settings.selfRegisterMimeType) << "a good file still counts";
    std::vector<std::string> named;
    for (const SkippedFile& file : TakeSkippedFiles())
        named.push_back(std::filesystem::path(file.path).filename());
    EXPECT_EQ(named,
              (std::vector<std::string>{kGogoLocationAttr, kDontCloseOnAddAttr, kDontClearOnOpenAttr}));
}

} // namespace
