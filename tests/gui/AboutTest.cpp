// The about box and the readme beside the executable, with opening intercepted.
#include "core/About.h"
#include "AppFixture.h"
#include "MainWindow.h"
#include "Tarnwick.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Receives what the program asks the desktop to open.
class OpenRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

class AboutAndReadme : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "Open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        AppFixture::TearDown();
    }

    OpenRecorder recorder;
};

TEST_F(AboutAndReadme, AboutTextLineByLine)
{
    const QStringList lines = QString::fromStdString(AboutText()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 9) << AboutText();
    EXPECT_EQ(lines[0], QStringLiteral("Tarnwick 1.2 (English)"));
    EXPECT_EQ(lines[1], QStringLiteral("See readme for instructions and license details."));
    EXPECT_EQ(lines[2], QString());
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Copyright "))) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("E-Mail: ") + QString::fromLatin1(kContactEmail));
    EXPECT_EQ(lines[6], QStringLiteral("Web: ") + QString::fromLatin1(kWebSite));
    EXPECT_EQ(lines[7], QString());
    const QRegularExpression built(
        QStringLiteral("^Compiled [A-Z][a-z]{2} [ 123]\\d \\d{4} [0-2]\\d:[0-5]\\d:[0-5]\\d$"));
    EXPECT_TRUE(built.match(lines[8]).hasMatch()) << lines[8].toStdString();
    EXPECT_TRUE(QUrl(QString::fromLatin1(kWebSite)).isValid());
}

// "Go to site" (button 0) opens exactly the web address; "Close" (button 1) opens nothing.
class AboutButtons : public AboutAndReadme, public ::testing::WithParamInterface<int> {};

TEST_P(AboutButtons, OpenTheSiteOnlyWhenAsked)
{
    Alert::AnswerNext(GetParam());
    TarnwickApp::Instance()->AboutRequested();
    ASSERT_EQ(Alert::Shown().size(), 1u);
    const Alert::Record& about = Alert::Shown()[0];
    EXPECT_EQ(about.title, QStringLiteral("AboutDialog"));
    EXPECT_EQ(about.text, QString::fromStdString(AboutText()));
    EXPECT_EQ(about.buttons, (QStringList{QStringLiteral("Go to site"), QStringLiteral("Close")}));
    EXPECT_EQ(about.kind, Alert::Info);
    if (GetParam() == 0)
        EXPECT_EQ(recorder.opened, std::vector<QUrl>{QUrl(QString::fromLatin1(kWebSite))});
    else
        EXPECT_TRUE(recorder.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(About, AboutButtons, ::testing::Values(0, 1),
                         [](const auto& param) { return param.param == 0 ? "GoToSite" : "Close"; });

// What lies at "readme" beside the executable, and what is opened for it (empty: the alert).
struct ReadmeCase {
    const char* name;
    std::function<std::string(const std::string& dir)> setUp; // returns the path expected to open
};

void PrintTo(const ReadmeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Readme : public AboutAndReadme, public ::testing::WithParamInterface<ReadmeCase> {};

TEST_P(Readme, OpensWhatLiesBesideTheExecutable)
{
    const std::string expected = GetParam().setUp(dir);
    TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
    window.MessageReceived(Message(MSG_README));
    if (expected.empty()) {
        EXPECT_TRUE(recorder.opened.empty());
        ASSERT_EQ(Alert::Shown().size(), 1u);
        EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("ReadmeDialog"));
        EXPECT_EQ(Alert::Shown()[0].text, QStringLiteral("Readme file not found!"));
        EXPECT_EQ(Alert::Shown()[0].kind, Alert::Stop);
    } else {
        EXPECT_TRUE(Alert::Shown().empty());
        EXPECT_EQ(recorder.opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(expected))});
    }
}

INSTANTIATE_TEST_SUITE_P(
    About, Readme,
    ::testing::Values(ReadmeCase{"Present",
                                 [](const std::string& dir) {
                                     std::ofstream(dir + "/bin/readme") << "Tarnwick\n";
                                     return dir + "/bin/readme";
                                 }},
                      ReadmeCase{"ALinkIsFollowed",
                                 [](const std::string& dir) {
                                     std::ofstream(dir + "/data/README.txt") << "Tarnwick\n";
                                     fs::create_symlink(dir + "/data/README.txt", dir + "/bin/readme");
                                     return dir + "/data/README.txt";
                                 }},
                      ReadmeCase{"Missing", [](const std::string&) { return std::string(); }},
                      ReadmeCase{"ADanglingLinkIsMissing",
                                 [](const std::string& dir) {
                                     fs::create_symlink(dir + "/nothing", dir + "/bin/readme");
                                     return std::string();
                                 }},
                      // The build puts the shipped readme beside the program.
                      ReadmeCase{"BesideTheBuiltProgram",
                                 [](const std::string&) {
                                     LinuxPlatform::Instance().OverrideExecutablePath(TARNWICK_BUILD_DIR
                                                                                      "/tarnwick");
                                     return std::string(TARNWICK_BUILD_DIR "/readme");
                                 }}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace

#include "AboutTest.moc"
