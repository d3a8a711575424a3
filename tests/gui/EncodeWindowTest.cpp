// What the main window and the progress window show of a run, with real child processes.
#include "EncodeFixture.h"
#include "support/QueueProbe.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <filesystem>

namespace {

using namespace encodefixture;

// Drives the main window through whole encoding runs and checks what comes of them: the encoders
// launched and their arguments, the progress window's labels and visibility, and the alerts
// recorded. A test fills the list, hands or posts MSG_ENCODE to the window, waits for launches or
// for the run's end, then reads the results back. Entry names choose how the encoder behaves:
// "hang" runs until skipped or stopped, "fail" exits with status 3, "crash" dies of signal 11. The
// alert record is shared, so a test that loops over cases clears it before each one.
TEST_F(EncodeWindow, RunsEachEntryOnceInOrderOneAtATime)
{
    // Names with spaces and double quotes reach the encoder exactly as they are.
    const std::vector<std::string> names = {"one.wav", "two \"with\" quotes.wav", "three.wav"};
    AddEntries(names);
    OptionsView* options = Find<OptionsView>(window, "Gogo options");
    // Both menu items are picked by position, so an item added before them selects another option
    // here, and the "-b 128 -m j" expected below no longer matches.
    Find<QMenu>(options, "BitRate")->actions().at(10)->trigger();   // 128 kbps
    Find<QMenu>(options, "OutputMode")->actions().at(4)->trigger(); // Joint stereo
    // The folder's name holds double quotes and the word -delete. It must arrive as one argument
    // after "-o"; a command joined into one string and split again would break it into several.
    const std::string outputDir = dir + "/out \" -delete \"dir";
    options->SetOutputDir(outputDir);
    Find<QCheckBox>(options, "DeleteWave")->setChecked(true);
    // Made before the run starts, so that the Show at its beginning is recorded too.
    VisibilityLog visibility(progress);

    window->MessageReceived(Message(MSG_ENCODE));
    const std::vector<QString> labels = LabelsUntilRunEnds();

    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("File 1 of 3"), QStringLiteral("File 2 of 3"),
                                            QStringLiteral("File 3 of 3")}));
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    for (size_t i = 0; i < names.size(); ++i) {
        // The order matters as well as the values: the options come first and the entry last. The
        // "-delete" here is the check box's own, separate from the same word inside the folder's
        // name.
        EXPECT_EQ(launches[i].args, (std::vector<std::string>{"-b", "128", "-m", "j", "-o", outputDir,
                                                              "-delete", Entry(names[i])}));
        EXPECT_GE(launches[i].end, 0) << "each encoder ran to its end";
    }
    ExpectOneAtATime(launches);
    // The end of the run hides the progress window but leaves the last file's name in it.
    EXPECT_EQ(FileName()->text(), QString::fromStdString(Entry(names[2])));
    // One Show and one Hide for three files: the window stays up between entries and does not
    // close and open again for each.
    EXPECT_EQ(visibility.events, (std::vector<QEvent::Type>{QEvent::Show, QEvent::Hide}));
    EXPECT_EQ(progress->pos(), window->frameGeometry().topLeft() + QPoint(50, 50));
    // The queue is back at the first entry, where the next run has to begin.
    EXPECT_EQ(QueueProbe::NextIndex(*window->Queue()), 0);
    // Only the summary, which tells no error.
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("EncodeNotes"));
    EXPECT_TRUE(
        Alert::Shown()[0].text.startsWith(QStringLiteral("Files encoded: 3, failed: 0, skipped: 0.")));
    EXPECT_EQ(window->List()->CountItems(), 3) << "the run leaves the list as it was";
}

// A hand-made list that holds options: with the bundled encoder, each entry is a file that does
// not exist and is reported as failed, where "-h" used to end with success.
TEST_F(EncodeWindow, EntriesOfAListNeverReachTheEncoderAsOptions)
{
    // The bundled encoder is used because it parses options itself, so it would show if an entry
    // reached it as one.
    app->Store().SetGogoLocation(TARNWICK_BUILD_DIR "/gogo");
    const std::string list = dir + "/hostile.twl";
    // Each line is "0;" and then the path, which makes the entries "-h" and "--version".
    std::ofstream(list) << "0;-h\n0;--version\n";
    window->List()->Open(list);
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Alert::Record> errors = AlertsTitled(QStringLiteral("EncodeErrors"));
    ASSERT_EQ(errors.size(), 1u);
    // The names are expected with the list's folder in front. A path that begins with a slash
    // can't be read as an option. The line break before it and the colon after it make sure that
    // the whole entry is matched.
    for (const char* entry : {"/-h: ", "/--version: "})
        EXPECT_TRUE(errors[0].text.contains(QString::fromStdString("\n" + dir + entry))) << entry;
}

// Two entries that would make one MP3: the run does not start, and an alert lists them.
TEST_F(EncodeWindow, EntriesThatWouldMakeOneMp3StopTheRunBeforeItStarts)
{
    for (const char* folder : {"/one", "/two", "/mp3"})
        std::filesystem::create_directory(dir + folder);
    // With a single output folder, both song.wav files lead to mp3/song.mp3. The third entry leads
    // to other.mp3 and shares it with none.
    AddEntries({"one/song.wav", "two/song.wav", "one/other.wav"});
    Find<OptionsView>(window, "Gogo options")->SetOutputDir(dir + "/mp3");
    window->MessageReceived(Message(MSG_ENCODE));
    // Nothing is waited for: the collision has to be found before MessageReceived() returns.
    EXPECT_FALSE(Encoding());
    EXPECT_FALSE(progress->isVisible());
    const std::vector<Alert::Record> alerts = AlertsTitled(QStringLiteral("OutputCollision"));
    ASSERT_EQ(alerts.size(), 1u);
    // Fixes the layout of the end of the alert: the shared MP3 with a colon, then its sources in
    // list order, each indented by four blanks.
    EXPECT_TRUE(alerts[0].text.endsWith(QString::fromStdString(
        "\n" + dir + "/mp3/song.mp3:\n    " + Entry("one/song.wav") + "\n    " + Entry("two/song.wav"))))
        << alerts[0].text.toStdString();
    EXPECT_EQ(Alert::Shown().size(), 1u);
    ExpectLaunchesInAll(0);
}

// An empty list is no error. The run begins and ends inside the one call, so both events are there
// as soon as it returns, and no summary follows.
TEST_F(EncodeWindow, AnEmptyListShowsAndHidesTheWindowAndStartsNothing)
{
    VisibilityLog visibility(progress);
    window->MessageReceived(Message(MSG_ENCODE));
    EXPECT_FALSE(Encoding());
    EXPECT_EQ(visibility.events, (std::vector<QEvent::Type>{QEvent::Show, QEvent::Hide}));
    EXPECT_EQ(FileNumber()->text(), QStringLiteral("#"));
    ExpectLaunchesInAll(0);
    EXPECT_TRUE(Alert::Shown().empty());
}

// A missing encoder is noticed before the run begins, so the progress window never appears and the
// title is "EncodeFailed". A file that exists but can't be run gives "LaunchFailed" instead.
TEST_F(EncodeWindow, AMissingEncoderIsReportedAndNothingStarts)
{
    AddEntries({"one.wav"});
    for (const std::string& location : {dir + "/no-such-gogo", std::string()}) {
        // Without this the first case's alert would still be counted in the second, and the size
        // would be 2.
        Alert::ForgetShown();
        app->Store().SetGogoLocation(location);
        VisibilityLog visibility(progress);
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_EQ(Alert::Shown().size(), 1u) << location;
        EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("EncodeFailed"));
        EXPECT_TRUE(Alert::Shown()[0].text.startsWith(QString::fromStdString(location) +
                                                      QStringLiteral(" not found.")))
            << Alert::Shown()[0].text.toStdString();
        EXPECT_FALSE(Encoding());
        EXPECT_TRUE(visibility.events.empty()) << "the progress window stays hidden";
    }
    ExpectLaunchesInAll(0);
}

// The alert says why the encoder could not be started.
TEST_F(EncodeWindow, WhatCannotBeStartedEndsTheRunWithLaunchFailed)
{
    // The unnamed stream is closed at the end of its statement, so the text is in the file before
    // the mode changes. The mode replaces all earlier permissions, so owner_read with owner_write
    // leaves no execute bit.
    const auto file = [this](const char* name, const char* text, std::filesystem::perms mode) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        std::filesystem::permissions(path, mode);
        return path;
    };
    using std::filesystem::perms;
    // Four ways to fail: a folder, a file without the execute bit, an executable text with no "#!"
    // line, and a script whose interpreter is missing. For "#!/no/such/shell -e" the alert must
    // name /no/such/shell alone, without the option.
    const struct {
        std::string location;
        QString says;
    } cases[] = {
        {dir, QStringLiteral(" is not a program.")},
        {file("not-executable", "#!/bin/sh\n", perms::owner_read | perms::owner_write),
         QStringLiteral(" is not executable.")},
        {file("plain-text", "just some words\n", perms::owner_all), QStringLiteral(" is not a program.")},
        {file("orphan-script", "#!/no/such/shell -e\nexit 0\n", perms::owner_all),
         QStringLiteral(" is a script, and its interpreter /no/such/shell was not found.")},
    };
    window->List()->AddFile(Entry("one.wav"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        Alert::ForgetShown();
        app->Store().SetGogoLocation(c.location);
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_EQ(Alert::Shown().size(), 1u);
        EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("LaunchFailed"));
        EXPECT_TRUE(Alert::Shown()[0].text.startsWith(QStringLiteral("Can't start Gogo: ") +
                                                      QString::fromStdString(c.location) + c.says))
            << Alert::Shown()[0].text.toStdString();
        EXPECT_FALSE(Encoding());
        // A failed start also puts the queue back at the beginning, so the next case tries the
        // same entry again.
        EXPECT_EQ(QueueProbe::NextIndex(*window->Queue()), 0);
        EXPECT_FALSE(progress->isVisible());
    }
}

// The first and third entries hang until they are skipped, while the second ends by itself. One
// effective Skip is therefore enough to reach the third launch, and the repeated Skip must not use
// up two.wav.
TEST_F(EncodeWindow, SkipMovesOnAndASecondSkipChangesNothingMore)
{
    AddEntries({"hang-1.wav", "two.wav", "hang-3.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    const pid_t first = Launches()[0].pid;
    EXPECT_TRUE(SkipButton()->isEnabled());

    // Skip holds the keyboard focus when it is disabled, so the check below can see where the
    // focus goes.
    SkipButton()->setFocus();
    window->MessageReceived(Message(MSG_SKIP_FILE));
    EXPECT_FALSE(SkipButton()->isEnabled());
    EXPECT_TRUE(StopButton()->isEnabled());
    EXPECT_EQ(progress->focusWidget(), StopButton()) << "the keyboard goes on to Stop";
    window->MessageReceived(Message(MSG_SKIP_FILE));
    EXPECT_TRUE(Encoding());
    // The second message came while the first encoder was still being ended. The index stays at 1,
    // so two.wav is still the next to start.
    EXPECT_EQ(QueueProbe::NextIndex(*window->Queue()), 1);

    ASSERT_TRUE(WaitForLaunches(3));
    // The 60 seconds are only an upper bound; qWaitFor() returns as soon as the process is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Alive(first); }, 60000));
    // The third may start before the window hears that the second ended.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return FileNumber()->text() == QStringLiteral("File 3 of 3"); }, 60000));
    EXPECT_TRUE(SkipButton()->isEnabled()) << "enabled again when the next entry starts";
    EXPECT_EQ(progress->focusWidget(), StopButton()) << "never back to Skip";
    EXPECT_EQ(FileNumber()->text(), QStringLiteral("File 3 of 3"));

    // Skipping the last entry ends the run.
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(QueueProbe::NextIndex(*window->Queue()), 0);

    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[1].args.back(), Entry("two.wav"));
    ExpectOneAtATime(launches);
    // A skipped file is no failure: the summary counts it as skipped.
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("EncodeNotes"));
    // two.wav is the one encoded, hang-1.wav and hang-3.wav are the two skipped. The repeated Skip
    // adds nothing to the count.
    EXPECT_TRUE(
        Alert::Shown()[0].text.startsWith(QStringLiteral("Files encoded: 1, failed: 0, skipped: 2.")));
}

TEST_F(EncodeWindow, StopHidesTheProgressWindowAndStartsNothingMore)
{
    AddEntries({"hang.wav", "two.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    EXPECT_TRUE(progress->isVisible());
    StopButton()->click();
    // Delivers what the click posted to the window without running the event loop, so the button
    // can be checked before the run has ended.
    QCoreApplication::sendPostedEvents(window);
    EXPECT_FALSE(StopButton()->isEnabled()) << "while its encoder ends";
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_FALSE(progress->isVisible());
    ExpectLaunchesInAll(1);
    // The summary, with no error: the stopped file and the one never started were skipped.
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("EncodeNotes"));
    EXPECT_TRUE(
        Alert::Shown()[0].text.startsWith(QStringLiteral("Files encoded: 0, failed: 0, skipped: 2.")));
}

TEST_F(EncodeWindow, ChangingTheOptionsDuringARunAppliesToTheNextRun)
{
    AddEntries({"hang.wav", "two.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    // Ticked while hang.wav is running. The run keeps the options it started with, so two.wav is
    // launched with its path alone and without -nopsy.
    Find<QCheckBox>(window, "DisablePsycho")->setChecked(true);
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());
    const std::vector<Launch> launches = Launches();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].args, (std::vector<std::string>{Entry("two.wav")}));
}

TEST_F(EncodeWindow, FailedEncodersAreReportedOnceWhenTheRunEnds)
{
    // Three of the five fail (fail, crash, reason), two.wav succeeds and hang.wav is skipped,
    // which gives the 1, 3 and 1 of the summary.
    AddEntries({"fail.wav", "two.wav", "crash.wav", "reason.wav", "hang.wav"});
    // Gives the commands an option, so the alert can be seen to quote options as well as the path.
    Find<QCheckBox>(window, "DisablePsycho")->setChecked(true);
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(5));
    // Skip ends the file shown: the last, once the window has heard the others end.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FileNumber()->text() == QStringLiteral("File 5 of 5"); }, 60000));
    EXPECT_TRUE(Alert::Shown().empty()) << "nothing is shown before the run ends";
    window->MessageReceived(Message(MSG_SKIP_FILE));
    ASSERT_TRUE(WaitForRunEnd());

    const std::vector<Alert::Record> errors = AlertsTitled(QStringLiteral("EncodeErrors"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Alert::Shown().size(), 1u) << "the errors are the summary's, in one window";
    const QString text = errors[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Files encoded: 1, failed: 3, skipped: 1.\n\n")))
        << text.toStdString();
    const QString fail = QString::fromStdString(Entry("fail.wav"));
    const QString crash = QString::fromStdString(Entry("crash.wav"));
    EXPECT_TRUE(text.contains(fail + QStringLiteral(": exit status 3; command: -nopsy ") + fail))
        << text.toStdString();
    EXPECT_TRUE(text.contains(crash + QStringLiteral(": killed by signal 11"))) << text.toStdString();
    // The encoder's own reason, in place of how it ended.
    const QString reason = QString::fromStdString(Entry("reason.wav"));
    EXPECT_TRUE(text.contains(reason + QStringLiteral(": is not a sound file; command: -nopsy ") + reason))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("two.wav")));
    const QString hang = QString::fromStdString(Entry("hang.wav"));
    // A failure line holds its path twice, before the colon and again at the end of the command. A
    // count of 1 leaves room only for the line in the skipped section.
    EXPECT_EQ(text.count(hang), 1) << "the skipped file is not a failure";
    EXPECT_TRUE(text.contains(QStringLiteral("Skipped with \"Skip file\":\n") + hang)) << text.toStdString();
    EXPECT_EQ(QueueProbe::NextIndex(*window->Queue()), 0);
}

TEST_F(EncodeWindow, ASecondEncodeDuringARunStartsNothing)
{
    AddEntries({"one.wav", "two.wav"});
    // Two quick clicks on "Encode!" post two messages before the first is handled.
    PostMessage(window, Message(MSG_ENCODE));
    PostMessage(window, Message(MSG_ENCODE));
    // Both messages are handled here one after the other, so the second finds the run already
    // started.
    QCoreApplication::sendPostedEvents(window);
    ASSERT_TRUE(WaitForRunEnd());
    ExpectLaunchesInAll(2);
    ExpectEachOnceInOrder(Launches(), {Entry("one.wav"), Entry("two.wav")});
}

// Told to quit from outside (a signal, the session's end), the program asks nothing.
TEST_F(EncodeWindow, QuittingUnattendedDuringARunLeavesTheEncoderRunningAndStartsNoOther)
{
    AddEntries({"hang.wav", "two.wav"});
    PostMessage(window, Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    const pid_t running = Launches()[0].pid;
    // Has to come before close(), which then succeeds in the middle of a run without an alert.
    window->QuitWithoutQuestions();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(Alert::Shown().empty());
    // The quit request it posts would end the shared application object for later tests.
    QCoreApplication::removePostedEvents(app, MessageEvent::EventType());
    // Gives anything else that the close left waiting its chance to act, before the encoder is
    // checked.
    DeliverPostedEvents();
    EXPECT_TRUE(Alive(running));
    // The encoder hangs, so the test must end it. Its end must not start two.wav either, hence the
    // launch count afterwards.
    ThePlatform().Kill(running);
    ExpectLaunchesInAll(1);
}

// While the about box is open no file starts; closing it moves the run on.
TEST_F(EncodeWindow, NoFileStartsWhileTheAboutBoxIsOpen)
{
    AddEntries({"one.wav", "two.wav", "three.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    size_t launchesWhileOpen = 0;
    bool wasEncoding = false;
    // A real box this time, answered with "Close" once the first file has ended.
    Alert::Intercept(false);
    QSignalSpy fileEnded(window->Queue(), &EncodeQueue::FileEnded);
    QTimer check;
    size_t runningWhileOpen = 0;
    // Runs inside the box's own event loop, because AboutRequested() returns only after the box is
    // closed. It polls until the first file has ended, notes the state, and presses the button
    // that lets the test go on.
    QObject::connect(&check, &QTimer::timeout, window, [&] {
        if (fileEnded.isEmpty())
            return;
        // Stopped first, because delivering events below could otherwise fire the timer again and
        // enter this function a second time.
        check.stop();
        // A queue that moved on in spite of the box would do so here, before the counts are taken.
        DeliverPostedEvents();
        launchesWhileOpen = Launches().size();
        runningWhileOpen = Children().size();
        wasEncoding = Encoding();
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            // Qt marks a button's shortcut letter with "&", so "&Close" is compared as "Close".
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Close"))
                button->click();
        }
    });
    check.start(10);
    app->AboutRequested();
    // Back on before the run ends, so the summary is recorded and doesn't open as a real box that
    // waits for an answer.
    Alert::Intercept(true);
    EXPECT_EQ(launchesWhileOpen, 1u);
    EXPECT_EQ(runningWhileOpen, 0u) << "no second encoder started";
    EXPECT_TRUE(wasEncoding);
    ASSERT_TRUE(WaitForRunEnd());
    ExpectEachOnceInOrder(Launches(), {Entry("one.wav"), Entry("two.wav"), Entry("three.wav")});
}

} // namespace
