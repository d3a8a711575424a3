// The about box and the readme beside the executable, with opening intercepted.
#include "core/About.h"
#include "AppFixture.h"
#include "MainWindow.h"
#include "OpenRecorder.h"
#include "Tarnwick.h"
#include "core/Translations.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Drives the about text, the about box and the readme command through the application object and a
// main window, then reads two records: the URLs the recorder caught and the alerts Alert kept.
// AppFixture turns alert interception on and points the program at an executable in a fresh bin
// folder, so the readme cases only have to place files there. Two tests switch one layer back to
// the real thing: Escape needs a real modal box, and the opener test runs an xdg-open script found
// through PATH.
class AboutAndReadme : public AppFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so what one test opened is not in the
    // list another test compares.
    OpenRecorder recorder{{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")}};
};

TEST_F(AboutAndReadme, AboutTextLineByLine)
{
    const QStringList lines = QString::fromStdString(AboutText()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10) << AboutText();
    EXPECT_EQ(lines[0], QStringLiteral("Tarnwick 1.2 (English)"));
    EXPECT_EQ(lines[1], QStringLiteral("See readme for instructions and license details."));
    EXPECT_EQ(lines[2], QString());
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Copyright "))) << lines[3].toStdString();
    EXPECT_EQ(lines[4], QStringLiteral("The bundled encoder contains LAME (libmp3lame), under the LGPL."));
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[6], QStringLiteral("E-Mail: ") + QString::fromLatin1(kContactEmail));
    EXPECT_EQ(lines[7], QStringLiteral("Web: ") + QString::fromLatin1(kWebSite));
    EXPECT_EQ(lines[8], QString());
    // The compiler pads a day below 10 with a space, hence "[ 123]\d": both "Dec  5 2026" and "Dec
    // 25 2026" fit.
    const QRegularExpression built(
        QStringLiteral("^Compiled [A-Z][a-z]{2} [ 123]\\d \\d{4} [0-2]\\d:[0-5]\\d:[0-5]\\d$"));
    EXPECT_TRUE(built.match(lines[9]).hasMatch()) << lines[9].toStdString();
    // The button test builds its expected URL from the same constant, so a malformed address has
    // to be caught here.
    EXPECT_TRUE(QUrl(QString::fromLatin1(kWebSite)).isValid());
}

// "Go to site" (button 0) opens exactly the web address; "Close" (button 1) opens nothing.
class AboutButtons : public AboutAndReadme, public ::testing::WithParamInterface<int> {};

TEST_P(AboutButtons, OpenTheSiteOnlyWhenAsked)
{
    // The answer has to be set before the request, which asks for it while it runs.
    Alert::AnswerNext(GetParam());
    TarnwickApp::Instance()->AboutRequested();
    ASSERT_EQ(Alert::Shown().size(), 1u);
    const Alert::Record& about = Alert::Shown()[0];
    EXPECT_EQ(about.title, QStringLiteral("AboutDialog"));
    EXPECT_EQ(about.text, QString::fromStdString(AboutText()));
    EXPECT_EQ(about.buttons, (QStringList{QStringLiteral("Go to site"), QStringLiteral("Close")}));
    EXPECT_EQ(about.kind, Alert::Info);
    // The whole list is compared, so a second opening fails as surely as a wrong address or none.
    if (GetParam() == 0)
        EXPECT_EQ(recorder.opened, std::vector<QUrl>{QUrl(QString::fromLatin1(kWebSite))});
    else
        EXPECT_TRUE(recorder.opened.empty());
}

// The generator's words end the test names, as in
// About/AboutButtons.OpenTheSiteOnlyWhenAsked/GoToSite.
INSTANTIATE_TEST_SUITE_P(About, AboutButtons, ::testing::Values(0, 1),
                         [](const auto& param) { return param.param == 0 ? "GoToSite" : "Close"; });

// What lies at "readme" beside the executable, and what is opened for it (empty: the alert).
struct ReadmeCase {
    const char* name;
    // The folder comes as an argument because the cases are built at registration, before a
    // fixture has made one.
    std::function<std::string(const std::string& dir)> setUp; // returns the path expected to open
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadmeCase; otherwise failures would print the struct's raw bytes.
void PrintTo(const ReadmeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Readme : public AboutAndReadme, public ::testing::WithParamInterface<ReadmeCase> {};

TEST_P(Readme, OpensWhatLiesBesideTheExecutable)
{
    // Runs before the message is handled, since it creates the file and may also move the
    // executable path the readme is looked up beside.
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
                                     // The temporary stream is destroyed at the end of the
                                     // statement, so the file is written and closed before
                                     // anything looks for it.
                                     std::ofstream(dir + "/bin/readme") << "Tarnwick\n";
                                     return dir + "/bin/readme";
                                 }},
                      ReadmeCase{"ALinkIsFollowed",
                                 [](const std::string& dir) {
                                     std::ofstream(dir + "/data/README.txt") << "Tarnwick\n";
                                     fs::create_symlink(dir + "/data/README.txt", dir + "/bin/readme");
                                     // The URL must name the link's target, data/README.txt, and
                                     // not bin/readme.
                                     return dir + "/data/README.txt";
                                 }},
                      ReadmeCase{"Missing", [](const std::string&) { return std::string(); }},
                      ReadmeCase{"ADanglingLinkIsMissing",
                                 [](const std::string& dir) {
                                     // The link itself exists but its target does not, so a lookup
                                     // that did not follow links would wrongly count it as
                                     // present.
                                     fs::create_symlink(dir + "/nothing", dir + "/bin/readme");
                                     return std::string();
                                 }},
                      // The build puts the shipped readme beside the program.
                      ReadmeCase{"BesideTheBuiltProgram",
                                 [](const std::string&) {
                                     // Replaces the path set by AppFixture::SetUp, which sets it
                                     // again for the next test. The macro must be a string
                                     // literal, as it is joined to the one after it.
                                     LinuxPlatform::Instance().OverrideExecutablePath(TARNWICK_BUILD_DIR
                                                                                      "/tarnwick");
                                     return std::string(TARNWICK_BUILD_DIR "/readme");
                                 }}),
    [](const auto& param) { return std::string(param.param.name); });

// Escape closes the about box as "Close" does: nothing is opened.
TEST_F(AboutAndReadme, EscapeClosesTheAboutBox)
{
    Alert::Intercept(false);
    bool closed = false;
    // AboutRequested blocks in the box's own event loop, so the key press is queued beforehand and
    // arrives while the box is up. A failed ASSERT here leaves only the lambda, with closed still
    // false.
    QTimer::singleShot(0, [&closed] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(qobject_cast<QMessageBox*>(box));
        QTest::keyClick(box, Qt::Key_Escape);
        closed = !box->isVisible();
    });
    // A box that Escape leaves open fails the test instead of hanging it.
    QTimer::singleShot(5000, [] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->done(QDialog::Rejected);
    });
    TarnwickApp::Instance()->AboutRequested();
    // Tells Escape from the five-second fallback, which also ends the box but leaves closed false.
    EXPECT_TRUE(closed);
    EXPECT_TRUE(recorder.opened.empty());
}

// A readme that is there but that nothing opens says so, naming it: at once where there is no
// xdg-open, once xdg-open has ended where it found nothing; a readme it opened is not mentioned.
TEST_F(AboutAndReadme, AReadmeNothingOpensSaysSo)
{
    const std::string readme = dir + "/bin/readme";
    std::ofstream(readme) << "Tarnwick\n";
    LinuxPlatform::Instance().SetOpener({}); // the platform's own xdg-open, from the test's folder
    const struct {
        const char* name;
        const char* exit; // xdg-open's exit status; none: there is no xdg-open
        bool said;
    } cases[] = {{"NoOpener", nullptr, true}, {"NothingFound", "3", true}, {"Opened", "0", false}};
    const QByteArray path = qgetenv("PATH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts add up across the cases: without this, "Opened" would find the two from the cases
        // before it instead of none.
        Alert::ForgetShown();
        // A folder per case keeps one case from reading the pid another left behind.
        const std::string openers = dir + "/openers-" + c.name;
        fs::create_directories(openers);
        if (c.exit) {
            // The script writes its own pid under a temporary name and renames it, so the test
            // cannot read half a number. mv needs its full path because PATH will hold only this
            // folder.
            std::ofstream(openers + "/xdg-open")
                << "#!/bin/sh\ncd '" << openers << "' && echo $$ > pid.part && "
                << "/bin/mv pid.part pid\nexit " << c.exit << "\n";
            fs::permissions(openers + "/xdg-open", fs::perms::owner_all);
        }
        // With this folder alone in PATH, an xdg-open installed on the system cannot be found; for
        // "NoOpener" the folder is empty.
        qputenv("PATH", QByteArray::fromStdString(openers));
        TarnwickWindow window(TarnwickApp::Instance()->Store(), ThePlatform());
        window.MessageReceived(Message(MSG_README));
        qputenv("PATH", path);
        if (c.exit) {
            // Heard only once it has ended and been reaped.
            std::string pid;
            // Asserted, since std::stoi below throws on an empty string. Each poll opens the file
            // anew, and a missing file just means waiting on.
            ASSERT_TRUE(QTest::qWaitFor([&] { return bool(std::ifstream(openers + "/pid") >> pid); }, 60000));
            // Signal 0 only asks whether the process exists. A zombie still does, so ESRCH comes
            // only after the parent has reaped it.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return kill(std::stoi(pid), 0) != 0 && errno == ESRCH; }, 60000));
            // Delivers events already posted, so that an alert waiting in the queue is counted,
            // including one "Opened" must not raise.
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_EQ(Alert::Shown().size(), c.said ? 1u : 0u);
        if (c.said) {
            EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("ReadmeOpenError"));
            EXPECT_TRUE(Alert::Shown()[0].text.contains(QString::fromStdString(readme)))
                << Alert::Shown()[0].text.toStdString();
        }
    }
}

// The build date as the user's locale writes dates: the compiler's own form in English, the month
// in German words for a German user.
TEST_F(AboutAndReadme, TheBuildDateFollowsTheLocale)
{
    // German stays installed for the whole table, so the English rows show that the locale passed
    // in decides the form of the date.
    InstallTranslations(QLocale(QLocale::German));
    const struct {
        const char* built;
        QLocale locale;
        const char* shown;
    } cases[] = {
        {"Dec  5 2026 04:03:09", QLocale(QLocale::English), "Dec  5 2026 04:03:09"},
        {"Dec  5 2026 04:03:09", QLocale::c(), "Dec  5 2026 04:03:09"},
        {"Dec  5 2026 04:03:09", QLocale(QLocale::German), "5. Dezember 2026, 04:03:09"},
        {"Mar 30 2001 23:27:00", QLocale(QLocale::German, QLocale::Austria), "30. M\u00e4rz 2001, 23:27:00"},
        {"not a date", QLocale(QLocale::German), "not a date"},
    };
    // German drops the padding and spells the month out: "Dec  5 2026" becomes "5. Dezember 2026".
    // Text that is no date comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(LocalBuildDate(c.built, c.locale), c.shown)
            << c.built << " " << c.locale.name().toStdString();

    // AboutText takes no locale, so the default one is switched for the call. A
    // default-constructed QLocale holds the current default for restoring it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German));
    const QString last = QString::fromStdString(AboutText()).split(QLatin1Char('\n')).last();
    QLocale::setDefault(before);
    // Translations outlast the test and AppFixture does not reset them, while AboutTextLineByLine
    // expects English.
    InstallTranslations(QLocale(QLocale::English));
    const QRegularExpression german(QStringLiteral(
        "^Erstellt \\d{1,2}\\. "
        "(Januar|Februar|M\u00e4rz|April|Mai|Juni|Juli|August|September|Oktober|November|Dezember) "
        "\\d{4}, [0-2]\\d:[0-5]\\d:[0-5]\\d$"));
    EXPECT_TRUE(german.match(last).hasMatch()) << last.toStdString();
}

} // namespace
