// Documents and web addresses go to the installed opener, else to xdg-open.
#include "ScratchDir.h"
#include "platform/LinuxPlatform.h"
#include "support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class OpenerTest : public ::testing::Test {
protected:
    // The platform object outlives each test, and the first test's opener refers to that test's
    // local variables, so it must not stay installed.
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
    EXPECT_TRUE(platform.OpenDocument(readme, {}));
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
// xdg-open is followed to its end and reaped; a non-zero exit (nothing found to open it with, or
// that failed) is told, a clean one is not.
TEST_F(OpenerTest, XdgOpenGetsTheAddressAndIsFollowedToItsEnd)
{
    const struct {
        const char* path;
        const char* address;
        int exit;
    } cases[] = {{"/music/read me", "file:///music/read%20me", 0},
                 {"/music/caf\xE9 #1/\xE2\x80\xAE", "file:///music/caf%E9%20%231/%E2%80%AE", 3},
                 {"/music/\xFF/mp3s", "file:///music/%FF/mp3s", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        scratch.Script("xdg-open", "printf '%s\\n' \"$#\" \"$1\" $$ > \"$(dirname \"$0\")/opened\"\nexit " +
                                       std::to_string(c.exit) + "\n");
        std::remove(scratch.Path("opened").c_str());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(scratch.Path("")) + ':' + path);
        bool unopened = false;
        const bool started = platform.OpenDocument(c.path, [&] { unopened = true; });
        qputenv("PATH", path);
        ASSERT_TRUE(started);

        const std::string record = scratch.Path("opened");
        std::vector<std::string> lines;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                std::ostringstream text;
                text << std::ifstream(record).rdbuf();
                std::istringstream in(text.str());
                lines.clear();
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                return !text.str().empty() && text.str().back() == '\n' && lines.size() == 3;
            },
            60000));
        EXPECT_EQ(lines[0], "1");
        EXPECT_EQ(lines[1], c.address);

        // Gone, not a zombie: only the reap frees its id.
        const pid_t pid = std::stoi(lines[2]);
        EXPECT_TRUE(QTest::qWaitFor([&] { return kill(pid, 0) != 0 && errno == ESRCH; }, 60000));
        // Reaped on the platform's own thread, which then tells the window's.
        if (c.exit != 0) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return unopened; }, 60000));
        }
        DeliverPostedEvents();
        EXPECT_EQ(unopened, c.exit != 0);
    }
}

} // namespace
