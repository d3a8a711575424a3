// The settings object the views share: it says when a value changed and writes back what did.
#include "core/SettingsStore.h"
#include "platform/LinuxPlatform.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(SettingsStore, TellsOfEachChangeAndWritesBackOnlyWhatChanged)
{
    std::filesystem::create_directories(TARNWICK_BUILD_DIR "/test-tmp");
    QTemporaryDir dir(QStringLiteral(TARNWICK_BUILD_DIR "/test-tmp/store-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const std::string executable = dir.path().toStdString() + "/tarnwick";
    std::ofstream(executable) << "not really a program\n";
    LinuxPlatform& platform = LinuxPlatform::Instance();
    platform.OverrideExecutablePath(executable);
    // This user's own folder is the test's, empty: the executable keeps the settings.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8() + "/config");
    ASSERT_EQ(platform.WriteAttr(executable, kDontClearOnOpenAttr, std::string(1, '\1')), 0);

    SettingsStore store(platform);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    store.Read();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store.DontClearOnOpen());
    EXPECT_TRUE(store.SelfRegisterMimeType());

    store.SetDontClearOnOpen(true);
    store.SetSelfRegisterMimeType(true);
    EXPECT_EQ(changed.count(), 1) << "setting a value it already has is no change";
    store.SetDontCloseOnAdd(true);
    store.SetGogoLocation("/opt/gogo");
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(store.Values().dontCloseOnAdd);
    EXPECT_EQ(store.GogoLocation(), "/opt/gogo");

    // Another instance changes a setting this one did not touch; writing back keeps it.
    ASSERT_EQ(platform.WriteAttr(executable, kDontClearOnOpenAttr, std::string(1, '\0')), 0);
    store.Write();
    const Settings stored = ReadSettings(platform, executable);
    EXPECT_EQ(stored.gogoLocation, "/opt/gogo");
    EXPECT_TRUE(stored.dontCloseOnAdd);
    EXPECT_FALSE(stored.dontClearOnOpen);
    std::string value;
    EXPECT_NE(platform.ReadAttr(executable, kSelfRegisterMimeTypeAttr, &value), 0) << "never stored";
    platform.OverrideExecutablePath({});
}

} // namespace
