// Documents and web addresses go to the installed opener, else to xdg-open.
#include "ScratchDir.h"
#include "platform/LinuxPlatform.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

class OpenerTest : public ::testing::Test {
protected:
    void TearDown() override { platform.SetOpener({}); }

    LinuxPlatform& platform = LinuxPlatform::Instance();
    ScratchDir scratch;
};

TEST_F(OpenerTest, DocumentsBecomeFileAddressesForTheInstalledOpener)
{
    std::vector<QUrl> opened;
    bool answer = true;
    platform.SetOpener([&](const QUrl& url) {
        opened.push_back(url);
        return answer;
    });

    const std::string readme = "/opt/my tarnwick/read me#1";
    EXPECT_TRUE(platform.OpenDocument(readme));
    EXPECT_TRUE(platform.OpenUrl("http://example.org/tarnwick?x=1"));
    answer = false;
    EXPECT_FALSE(platform.OpenUrl("https://example.org/")) << "the opener's failure is reported";
    EXPECT_FALSE(platform.OpenUrl("-help")) << "an address must be absolute";

    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), readme);
    EXPECT_EQ(opened[1].toString().toStdString(), "http://example.org/tarnwick?x=1");
}

// The address is made from the path's bytes: a folder whose name is no UTF-8 is opened as itself.
TEST_F(OpenerTest, WithoutOneXdgOpenGetsTheAddress)
{
    const struct {
        const char* path;
        const char* address;
    } cases[] = {{"/music/read me", "file:///music/read%20me"},
                 {"/music/caf\xE9 #1/\xE2\x80\xAE", "file:///music/caf%E9%20%231/%E2%80%AE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        scratch.Script("xdg-open", "printf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/opened\"\n");
        std::remove(scratch.Path("opened").c_str());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(scratch.Path("")) + ':' + path);
        const bool started = platform.OpenDocument(c.path);
        qputenv("PATH", path);
        ASSERT_TRUE(started);

        const std::string record = scratch.Path("opened");
        const auto contents = [&] {
            std::ostringstream text;
            text << std::ifstream(record).rdbuf();
            return text.str();
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::string text = contents();
                return std::count(text.begin(), text.end(), '\n') == 2;
            },
            60000));
        EXPECT_EQ(contents(), std::string("1\n") + c.address + "\n");
    }
}

} // namespace
