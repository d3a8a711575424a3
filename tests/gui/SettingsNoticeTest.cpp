// A user whose settings can be kept nowhere is told so once, at the first change.
#include "AppFixture.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsNotice : public AppFixture {};

TEST_F(SettingsNotice, IsSaidOnceWhenNeitherTheExecutableNorTheUsersFolderTakesThem)
{
    if (chown(executable.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot hand the file to another user here";
    // A file stands where the configuration folder should be.
    std::ofstream(dir + "/config-file") << "in the way";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir + "/config-file"));
    SettingsStore& store = TarnwickApp::Instance()->Store();
    store.Read();
    store.SetDontClearOnOpen(!store.DontClearOnOpen());
    store.SetDontCloseOnAdd(!store.DontCloseOnAdd());
    QCoreApplication::sendPostedEvents(); // the notice is a queued call
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("SettingsNotKept"));
    EXPECT_TRUE(Alert::Shown()[0].text.contains(QString::fromStdString(executable)));
    EXPECT_FALSE(store.Write());
    store.SetSelfRegisterMimeType(!store.SelfRegisterMimeType());
    QCoreApplication::sendPostedEvents(); // the notice is a queued call
    EXPECT_EQ(Alert::Shown().size(), 1u) << "said once";
}

TEST_F(SettingsNotice, IsNotSaidWhereTheUsersFolderTakesThem)
{
    if (chown(executable.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot hand the file to another user here";
    SettingsStore& store = TarnwickApp::Instance()->Store();
    store.Read();
    store.SetDontClearOnOpen(!store.DontClearOnOpen());
    QCoreApplication::sendPostedEvents(); // the notice is a queued call
    EXPECT_TRUE(Alert::Shown().empty());
    EXPECT_TRUE(store.Write());
    EXPECT_TRUE(std::filesystem::exists(dir + "/config/tarnwick/dont_clear_on_open"));
}

} // namespace
