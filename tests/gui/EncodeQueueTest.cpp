// Encoding runs with real child processes: a stand-in encoder that records what it was started
// with and when, and behaves as its input file is named (see tests/data/encoders/standin.sh).
#include "AppFixture.h"
#include "FilesList.h"
#include "MainWindow.h"
#include "OptionsView.h"
#include "ProgressWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "TarnwickLaunch.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The macro has to expand to a string literal, because it is joined to the rest of the path by
// literal concatenation.
const std::string kStandIn = TARNWICK_TEST_DATA "/encoders/standin.sh";

// One stand-in process as its log tells.
struct Launch {
    pid_t pid = 0;
    double start = 0;
    double end = -1; // -1: did not end by itself
    std::vector<std::string> args;
    // Taken from an "overlap" line in the log that bears this pid, independent of the two times
    // above.
    bool overlapped = false;
};

// Records when a widget is shown and hidden.
class VisibilityLog : public QObject {
public:
    // The widget does not own the log. Qt removes the filter when the log is destroyed, so one
    // made inside a loop body records that round alone.
    explicit VisibilityLog(QWidget* widget) { widget->installEventFilter(this); }
    std::vector<QEvent::Type> events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            events.push_back(event->type());
        // The event is only noted, not consumed; returning true would keep it from the widget.
        return false;
    }
};

// The children of this process that have ended but were not reaped.
std::vector<pid_t> Zombies()
{
    std::vector<pid_t> zombies;
    // Under /proc each process has a folder named by its pid; the other folders there fail the
    // number conversion and are passed over.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        // A process can vanish between the listing and the read. The line is then empty, has no
        // parenthesis, and is skipped.
        if (close == std::string::npos)
            continue;
        // Cutting at the last parenthesis keeps odd program names out of the fields: "812 (a) b) Z
        // 700" leaves " Z 700", so the state is Z and the parent 700.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state == 'Z')
            zombies.push_back(pid);
    }
    return zombies;
}

// Signal 0 is not delivered; it only checks that the pid can be signalled. A zombie still counts
// as alive, so waiting for false also waits until the child was reaped. A pid of 0 would address
// the caller's own process group and give true.
bool Alive(pid_t pid)
{
    return kill(pid, 0) == 0;
}

class EncodeQueue : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        log = dir + "/standin.log";
        qputenv("STANDIN_LOG", QByteArray::fromStdString(log));
        app = TarnwickApp::Instance();
        app->gogoLocation = kStandIn;
        window = new TarnwickWindow();
        app->mainWindow = window;
        window->show();
        progress = window->progressWindow;
    }

    // Ends the run before its encoders, because an encoder that ends during a run moves the run on
    // to the next entry.
    void TearDown() override
    {
        // A failed test may leave a run going: end it and its encoder.
        if (window->encoding)
            window->MessageReceived(Message(MSG_STOP_ENCODING));
        for (const Launch& launch : Launches())
            ThePlatform().Kill(launch.pid);
        // Reaping is checked while the window still exists, and after each test, so a leftover
        // child is blamed on the test that made it.
        EXPECT_TRUE(QTest::qWaitFor([] { return Zombies().empty(); }, 5000)) << "an encoder was never reaped";
        delete window;
        // Later tests share the application object, which must not point to a deleted window.
        app->mainWindow = nullptr;
        AppFixture::TearDown();
    }

    std::string Entry(const std::string& name) const { return dir + "/" + name; }

    void AddEntries(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            window->filesList->AddFile(Entry(name));
    }

    // Reads the whole log anew at each call, so a result is a snapshot. Lines have the form "start
    // 812 10.5", "end 812 11.2" or "overlap 812"; launches come back in the order of their start
    // lines. A log that does not exist yet gives an empty list.
    std::vector<Launch> Launches() const
    {
        std::vector<Launch> launches;
        // Maps a pid to its place in the result. If a pid is used again, the later start takes
        // over the entry, and a following end belongs to it.
        std::map<pid_t, size_t> index;
        std::ifstream in(log);
        // Collected first and applied after the loop, since an overlap line may stand before the
        // start line of its process. It also carries no time, so it must be handled before the
        // time is read.
        std::vector<pid_t> overlaps;
        std::string word;
        pid_t pid = 0;
        while (in >> word >> pid) {
            if (word == "overlap") {
                overlaps.push_back(pid);
                continue;
            }
            std::string time;
            in >> time;
            // A time may come with a decimal comma. From "12,5" std::stod would read just 12 in
            // the C locale, and the order checks would compare whole seconds.
            std::replace(time.begin(), time.end(), ',', '.');
            if (word == "start") {
                index[pid] = launches.size();
                Launch launch;
                launch.pid = pid;
                launch.start = std::stod(time);
                // Each process has its own argument file, named by its pid. The pieces are split
                // at NUL, the one byte an argument cannot hold, so spaces, tabs, quotes and empty
                // arguments come back intact.
                std::ifstream args(log + "." + std::to_string(pid) + ".args", std::ios::binary);
                std::string arg;
                while (std::getline(args, arg, '\0'))
                    launch.args.push_back(arg);
                launches.push_back(launch);
            } else if (word == "end" && index.count(pid)) {
                // An end without a known start is dropped, and a launch whose end line is not
                // there keeps -1.
                launches[index[pid]].end = std::stod(time);
            }
        }
        for (pid_t overlapping : overlaps) {
            if (index.count(overlapping))
                launches[index[overlapping]].overlapped = true;
        }
        return launches;
    }

    bool WaitForLaunches(size_t count, int timeout = 10000)
    {
        // Tests for at least this many: short encoders can start and end between two polls.
        // Callers that need the exact number compare it afterwards.
        return QTest::qWaitFor([&] { return Launches().size() >= count; }, timeout);
    }

    bool WaitForRunEnd(int timeout = 20000)
    {
        // The run moves on through the event loop, so it has to be spun here; a plain sleep would
        // let nothing advance.
        return QTest::qWaitFor([&] { return !window->encoding; }, timeout);
    }

    // Spins the event loop until the run ends, collecting every progress label it shows.
    std::vector<QString> LabelsUntilRunEnds()
    {
        std::vector<QString> labels;
        const bool ended = QTest::qWaitFor(
            [&] {
                const QString label = progress->fileNumberView->text();
                // Only a change of label is stored, and only during the run, so the result is the
                // sequence of texts and not the number of polls.
                if (window->encoding && (labels.empty() || labels.back() != label))
                    labels.push_back(label);
                return !window->encoding;
            },
            20000);
        EXPECT_TRUE(ended) << "the run did not end";
        return labels;
    }

    // Every launch of the run started after the one before it had ended.
    void ExpectOneAtATime(const std::vector<Launch>& launches)
    {
        for (size_t i = 0; i < launches.size(); ++i) {
            EXPECT_FALSE(launches[i].overlapped) << "encoder " << i << " started while another ran";
            // A launch that was killed has end -1 and gives no time to compare; for its successor
            // the overlap mark alone decides.
            if (i > 0 && launches[i - 1].end >= 0) {
                EXPECT_GE(launches[i].start, launches[i - 1].end) << "encoder " << i;
            }
        }
    }

    std::vector<Alert::Record> AlertsTitled(const QString& title) const
    {
        std::vector<Alert::Record> found;
        for (const Alert::Record& record : Alert::shown) {
            if (record.title == title)
                found.push_back(record);
        }
        return found;
    }

    std::string log;
    TarnwickApp* app = nullptr;
    TarnwickWindow* window = nullptr;
    TarnwickProgressWindow* progress = nullptr;
};

const QString kLaunchFailedText =
    QStringLiteral("Something bad happened when tried to launch Gogo. Make sure Gogo is where it should be, "
                   "isn't running and try again.");

TEST_F(EncodeQueue, RunsEachEntryOnceInOrderOneAtATime)
{
    // Names with spaces and double quotes reach the encoder exactly as they are.
    const std::vector<std::string> names = {"one.wav", "two \"with\" quotes.wav", "three.wav"};
    AddEntries(names);
    OptionsView* options = window->tabView->optionsView;
    options->bitRateMenu->actions().at(10)->trigger();   // 128 kbps
    options->outputModeMenu->actions().at(4)->trigger(); // Joint stereo
    // This folder name holds quotes and the text of an option. Were the arguments joined to one
    // command line and split again, it would fall apart into several.
    const std::string outputDir = dir + "/out \" -delete \"dir";
    options->SetOutputDir(outputDir);
    options->deleteWave->setChecked(true);
    // Installed just before the run, so it holds only what the run does to the window.
    VisibilityLog visibility(progress);

    window->MessageReceived(Message(MSG_ENCODE));
    const std::vector<QString> labels = LabelsUntilRunEnds();

    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("File 1 of 3"), QStringLiteral("File 2 of 3"),
                                            QStringLiteral("File 3 of 3")}));
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    for (size_t i = 0; i < names.size(); ++i) {
        // Whole vectors are compared, so a missing, extra or split argument fails the test. The
        // options come first and the input file last.
        EXPECT_EQ(launches[i].args, (std::vector<std::string>{"-b", "128", "-m", "j", "-o", outputDir,
                                                              "-delete", Entry(names[i])}));
        EXPECT_GE(launches[i].end, 0) << "each encoder ran to its end";
    }
    ExpectOneAtATime(launches);
    // The progress window keeps the last file's name after it was hidden.
    EXPECT_EQ(progress->fileNameView->text(), QString::fromStdString(Entry(names[2])));
    EXPECT_EQ(visibility.events, (std::vector<QEvent::Type>{QEvent::Show, QEvent::Hide}));
    EXPECT_EQ(progress->pos(), window->frameGeometry().topLeft() + QPoint(50, 50));
    // Back at the first entry, where another run would begin.
    EXPECT_EQ(window->nextIndex, 0);
    EXPECT_TRUE(Alert::shown.empty());
    EXPECT_EQ(window->filesList->CountItems(), 3) << "the run leaves the list as it was";
}

TEST_F(EncodeQueue, FollowsALinkToTheEncoder)
{
    const std::string link = dir + "/gogo-link";
    std::filesystem::create_symlink(kStandIn, link);
    // The location and the real path of the program now differ. Two launches and an ended run show
    // that the end of the first encoder was still recognised.
    app->gogoLocation = link;
    AddEntries({"one.wav", "two.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Launches().size(), 2u);
    EXPECT_TRUE(Alert::shown.empty());
}

TEST_F(EncodeQueue, AnEmptyListShowsAndHidesTheWindowAndStartsNothing)
{
    VisibilityLog visibility(progress);
    window->MessageReceived(Message(MSG_ENCODE));
    EXPECT_FALSE(window->encoding);
    EXPECT_EQ(visibility.events, (std::vector<QEvent::Type>{QEvent::Show, QEvent::Hide}));
    // The label still has its placeholder: a run without entries does not write something like
    // "File 1 of 0".
    EXPECT_EQ(progress->fileNumberView->text(), QStringLiteral("#"));
    // Gives a wrongly started encoder time to reach the log before it is checked.
    QTest::qWait(100);
    EXPECT_TRUE(Launches().empty());
    EXPECT_TRUE(Alert::shown.empty());
}

TEST_F(EncodeQueue, AMissingEncoderIsReportedAndNothingStarts)
{
    AddEntries({"one.wav"});
    for (const std::string& location : {dir + "/no-such-gogo", std::string()}) {
        // Cleared in each round, so the count of one below belongs to this location alone.
        Alert::shown.clear();
        app->gogoLocation = location;
        VisibilityLog visibility(progress);
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_EQ(Alert::shown.size(), 1u) << location;
        EXPECT_EQ(Alert::shown[0].title, QStringLiteral("EncodeFailed"));
        // The alert names the location just as it was set; the text after this start is left open.
        EXPECT_TRUE(
            Alert::shown[0].text.startsWith(QString::fromStdString(location) + QStringLiteral(" not found.")))
            << Alert::shown[0].text.toStdString();
        EXPECT_FALSE(window->encoding);
        EXPECT_TRUE(visibility.events.empty()) << "the progress window stays hidden";
    }
    QTest::qWait(100);
    EXPECT_TRUE(Launches().empty());
}

TEST_F(EncodeQueue, WhatCannotBeStartedEndsTheRunWithLaunchFailed)
{
    // Both locations exist, so the "not found" check lets them pass and the failure comes from the
    // launch itself: a folder cannot be executed, nor can a file created without execute
    // permission.
    const std::string notExecutable = dir + "/not-executable";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    for (const std::string& location : {dir, notExecutable}) {
        Alert::shown.clear();
        // The run needs an entry, since with an empty list it would end before trying to launch
        // anything.
        window->filesList->AddFile(Entry("one.wav"));
        app->gogoLocation = location;
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_EQ(Alert::shown.size(), 1u) << location;
        EXPECT_EQ(Alert::shown[0].title, QStringLiteral("LaunchFailed"));
        EXPECT_EQ(Alert::shown[0].text, kLaunchFailedText);
        EXPECT_FALSE(window->encoding);
        // The failed launch leaves no half-started run: the next round starts with the first entry
        // again.
        EXPECT_EQ(window->nextIndex, 0);
        EXPECT_FALSE(progress->isVisible());
    }
}

TEST_F(EncodeQueue, SkipMovesOnAndASecondSkipChangesNothingMore)
{
    AddEntries({"hang-1.wav", "two.wav", "hang-3.wav"});
    // Posted, not called: the run starts once the wait below spins the event loop, as it does
    // after a real click.
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    // Kept now, because the test checks later that just this process is gone.
    const pid_t first = Launches()[0].pid;
    EXPECT_TRUE(progress->skipButton->isEnabled());

    window->MessageReceived(Message(MSG_SKIP_FILE));
    // The run waits for the skipped encoder to end. Both buttons are off in that gap.
    EXPECT_FALSE(progress->skipButton->isEnabled());
    EXPECT_FALSE(progress->stopButton->isEnabled());
    window->MessageReceived(Message(MSG_SKIP_FILE));
    EXPECT_TRUE(window->encoding);
    // nextIndex is the entry to start next. With entry 0 on its way out it is 1; had the second
    // skip counted, it would be 2 and "two.wav" would be lost.
    EXPECT_EQ(window->nextIndex, 1);

    // The middle file ends by itself, so the third launch comes without another skip and then
    // hangs.
    ASSERT_TRUE(WaitForLaunches(3));
    EXPECT_FALSE(Alive(first));
    EXPECT_TRUE(progress->skipButton->isEnabled()) << "enabled again when the next entry starts";
    EXPECT_EQ(progress->fileNumberView->text(), QStringLiteral("File 3 of 3"));

    // Skipping the last entry ends the run.
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(window->nextIndex, 0);

    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[1].args.back(), Entry("two.wav"));
    ExpectOneAtATime(launches);
    EXPECT_TRUE(Alert::shown.empty()) << "a skipped file is no failure";
}

TEST_F(EncodeQueue, StopEndsTheRunAndItsEncoder)
{
    AddEntries({"one.wav", "hang.wav", "three.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    // The first file ends by itself, so the second launch is the hanging one and Stop hits a run
    // in its middle.
    ASSERT_TRUE(WaitForLaunches(2));
    const pid_t hanging = Launches()[1].pid;

    window->MessageReceived(Message(MSG_STOP_ENCODING));
    // Stop ends the run at once, without waiting for the encoder; the process itself may take a
    // moment longer, which is why its end is awaited below.
    EXPECT_FALSE(window->encoding);
    EXPECT_EQ(window->nextIndex, 0);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(hanging); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(Launches().size(), 2u) << "nothing starts after Stop";
    EXPECT_TRUE(Alert::shown.empty());

    // Stop, skip and quit notices find no run and change nothing.
    window->MessageReceived(Message(MSG_STOP_ENCODING));
    window->MessageReceived(Message(MSG_SKIP_FILE));
    EXPECT_FALSE(window->encoding);
    EXPECT_EQ(window->nextIndex, 0);
}

TEST_F(EncodeQueue, EntriesAddedDuringARunAreEncodedInTurn)
{
    AddEntries({"hang.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    EXPECT_EQ(progress->fileNumberView->text(), QStringLiteral("File 1 of 1"));
    AddEntries({"two.wav", "three.wav"});
    window->MessageReceived(Message(MSG_SKIP_FILE));
    const std::vector<QString> labels = LabelsUntilRunEnds();
    // The total is read when an entry starts. While the first file runs the label stays "File 1 of
    // 1" although the list already has three entries; the second start shows "File 2 of 3".
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("File 1 of 1"), QStringLiteral("File 2 of 3"),
                                            QStringLiteral("File 3 of 3")}));
    EXPECT_EQ(Launches().size(), 3u);
}

TEST_F(EncodeQueue, ChangingTheOptionsDuringARunAppliesToTheNextRun)
{
    AddEntries({"hang.wav", "two.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    // Changed after the run began but before its second file starts, the only moment at which the
    // two could mix.
    window->tabView->optionsView->disablePsycho->setChecked(true);
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 2u);
    // With the option in force, "-nopsy" would stand before the path. Its absence shows that the
    // options were fixed when the run began.
    EXPECT_EQ(launches[1].args, (std::vector<std::string>{Entry("two.wav")}));
}

TEST_F(EncodeQueue, FailedEncodersAreReportedOnceWhenTheRunEnds)
{
    // One file for each way to end: an exit status, success, a signal and a skip. The hanging file
    // comes last to hold the run open while the test checks that no alert came early.
    AddEntries({"fail.wav", "two.wav", "crash.wav", "hang.wav"});
    window->tabView->optionsView->disablePsycho->setChecked(true);
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(4));
    EXPECT_TRUE(Alert::shown.empty()) << "nothing is shown before the run ends";
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());

    const std::vector<Alert::Record> errors = AlertsTitled(QStringLiteral("EncodeErrors"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Alert::shown.size(), 1u);
    const QString text = errors[0].text;
    const QString fail = QString::fromStdString(Entry("fail.wav"));
    const QString crash = QString::fromStdString(Entry("crash.wav"));
    // The report repeats the command's arguments, so the path appears both before the status and
    // at the end of the command.
    EXPECT_TRUE(text.contains(fail + QStringLiteral(": exit status 3; command: -nopsy ") + fail))
        << text.toStdString();
    // A process ended by a signal has no exit status, so the report gives the signal's number.
    EXPECT_TRUE(text.contains(crash + QStringLiteral(": killed by signal 11"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("two.wav")));
    EXPECT_FALSE(text.contains(QStringLiteral("hang.wav"))) << "the skipped file is not a failure";
    EXPECT_EQ(window->nextIndex, 0);
}

TEST_F(EncodeQueue, TheErrorReportListsTwentyFilesAndCountsTheRest)
{
    for (int i = 1; i <= 22; ++i)
        window->filesList->AddFile(Entry("fail-" + std::to_string(i) + ".wav"));
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Alert::shown.size(), 1u);
    const QStringList lines = Alert::shown[0].text.split(QLatin1Char('\n'));
    // Of 22 failures the first 20 get a line each and the last line counts the other 2, so the
    // alert's length stays bounded.
    EXPECT_EQ(lines.filter(QStringLiteral(": exit status 3")).size(), 20);
    EXPECT_EQ(lines.back(), QStringLiteral("... and 2 more."));
    EXPECT_FALSE(Alert::shown[0].text.contains(QStringLiteral("fail-21.wav")));
}

TEST_F(EncodeQueue, AListEmptiedDuringARunEndsItAtTheNextStep)
{
    AddEntries({"hang.wav", "two.wav", "three.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    // The list shrinks from three entries to none while nextIndex is 1. The next step must notice
    // that entry 1 is gone and end the run instead of reading past the end.
    window->filesList->Clear();
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());
    QTest::qWait(200);
    EXPECT_EQ(Launches().size(), 1u);
    EXPECT_EQ(window->nextIndex, 0);
    EXPECT_TRUE(Alert::shown.empty());
}

TEST_F(EncodeQueue, TheLauncherPassesExactlyTheArgumentsGiven)
{
    // The first case has no arguments at all; the second has an empty one, outer spaces, a quote
    // and a tab, which a shell or a joined command line would drop or split.
    const std::vector<std::vector<std::string>> cases = {{}, {"", " a ", "b\"c", "d\te"}};
    for (const std::vector<std::string>& args : cases) {
        pid_t pid = 0;
        ASSERT_EQ(TarnwickLaunch(kStandIn, args, &pid), 0);
        // Once the process is gone its log and argument file are complete and can be read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(pid); }, 5000));
        const std::vector<Launch> launches = Launches();
        ASSERT_FALSE(launches.empty());
        // The pid handed back is that of the encoder itself, not of a shell in between. The run
        // depends on this to know its own child.
        EXPECT_EQ(launches.back().pid, pid);
        EXPECT_EQ(launches.back().args, args);
    }
    pid_t pid = 0;
    // A program that is not there shows in the return value, not as a child that starts and then
    // fails.
    EXPECT_NE(TarnwickLaunch(dir + "/missing", {}, &pid), 0);
}

TEST_F(EncodeQueue, AForeignProcessOfTheSameEncoderDoesNotMoveTheRun)
{
    AddEntries({"hang.wav", "two.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));

    pid_t foreign = 0;
    // Started from the same program as the run's encoder, so only the pid tells the two apart.
    ASSERT_EQ(ThePlatform().Launch(window->gogoRef, {Entry("foreign.wav")}, &foreign), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Alive(foreign); }, 5000)) << "reaped";
    QTest::qWait(300);

    EXPECT_TRUE(window->encoding);
    // Had the foreign process's end been taken for the run's, "two.wav" would have started and
    // this would be 2.
    EXPECT_EQ(window->nextIndex, 1);
    EXPECT_EQ(progress->fileNumberView->text(), QStringLiteral("File 1 of 2"));
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 2u) << "the run's encoder and the foreign one, nothing else";
    EXPECT_EQ(launches[1].pid, foreign);
    window->MessageReceived(Message(MSG_STOP_ENCODING));
}

TEST_F(EncodeQueue, ASecondEncodeDuringARunStartsNothing)
{
    AddEntries({"one.wav", "two.wav"});
    // Two quick clicks on "Encode!" post two messages before the first is handled.
    PostMessage(window, Message(MSG_ENCODE));
    PostMessage(window, Message(MSG_ENCODE));
    // Delivers both messages before it returns, so the second one meets the run that the first has
    // started.
    QCoreApplication::sendPostedEvents(window);
    ASSERT_TRUE(WaitForRunEnd());
    QTest::qWait(300);
    const std::vector<Launch> launches = Launches();
    // Exactly two: a restarted or doubled run would log "one.wav" more than once.
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].args.back(), Entry("one.wav"));
    EXPECT_EQ(launches[1].args.back(), Entry("two.wav"));
    ExpectOneAtATime(launches);
}

TEST_F(EncodeQueue, QuittingDuringARunLeavesTheEncoderRunningAndStartsNoOther)
{
    AddEntries({"hang.wav", "two.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    const pid_t running = Launches()[0].pid;
    window->close();
    // The quit request it posts would end the shared application object for later tests.
    QCoreApplication::removePostedEvents(app, MessageEvent::EventType());
    QTest::qWait(100);
    EXPECT_TRUE(Alive(running));
    // With the window closed, the end of the encoder must not move the run on; the pause below
    // would let a start of "two.wav" show.
    ThePlatform().Kill(running);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(running); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(Launches().size(), 1u);
}

} // namespace
