// How a run ends: quitting while it goes on asks what becomes of it, and every run ends with one
// summary that can show the MP3s and drop the files that are gone; each entry keeps a mark of what
// the run made of it.
#include "EncodeFixture.h"
#include "OpenRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QPushButton>
#include <QUrl>

#include <filesystem>

namespace {

using namespace encodefixture;
namespace fs = std::filesystem;

// Takes the main window's MSG_CLOSE before it would quit the tests' shared application.
class CloseCatcher : public QObject {
public:
    int closes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != MessageEvent::EventType() ||
            static_cast<MessageEvent*>(event)->message.what != MSG_CLOSE)
            return false;
        ++closes;
        return true;
    }
};

class RunEnd : public EncodeWindow {
protected:
    void SetUp() override
    {
        EncodeWindow::SetUp();
        window->installEventFilter(&catcher);
    }
    void TearDown() override
    {
        // What closing the window posts would end the shared application object.
        QCoreApplication::removePostedEvents(app, MessageEvent::EventType());
        EncodeWindow::TearDown();
    }

    std::vector<Alert::Record> Questions() const { return AlertsTitled(QStringLiteral("QuitDuringRun")); }
    std::vector<Alert::Record> Summaries() const
    {
        std::vector<Alert::Record> found = AlertsTitled(QStringLiteral("EncodeNotes"));
        for (const Alert::Record& errors : AlertsTitled(QStringLiteral("EncodeErrors")))
            found.push_back(errors);
        return found;
    }

    CloseCatcher catcher;
    OpenRecorder opener{{QStringLiteral("file")}};
};

TEST_F(RunEnd, QuittingDuringARunAsksWhatBecomesOfIt)
{
    // The encoder has written half an MP3 of the file it is on; the next file's MP3 is an old one.
    std::ofstream(Entry("hang.wav")) << "a sound file";
    std::ofstream(Entry("count.wav")) << "a sound file";
    std::ofstream(Entry("later.mp3")) << "made long ago";
    fs::last_write_time(Entry("later.mp3"), fs::file_time_type::clock::now() - std::chrono::hours(24));
    const struct {
        const char* name;
        int answer; // Stop encoding and quit, Quit when the run ends, Cancel
        const char* running;
        bool viaProgressWindow;
    } cases[] = {
        {"stop", 0, "hang.wav", false},
        {"keep", 1, "count.wav", true},
        {"cancel", 2, "hang.wav", false},
    };
    for (const auto& c : cases) {
        Alert::ForgetShown();
        fs::remove(log.Path());
        window->List()->Clear();
        AddEntries({c.running, "later.wav"});
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_TRUE(WaitForLaunches(1)) << c.name;
        const pid_t encoder = Launches()[0].pid;
        const std::string half = Entry(fs::path(c.running).replace_extension(".mp3").string());
        std::ofstream(half) << "half an MP3";

        Alert::AnswerNext(c.answer);
        if (c.answer != 2)
            Alert::AnswerNext(1); // then the list's unsaved entries: "Discard"
        if (c.viaProgressWindow) {
            // Its close box is the one a person can reach while the run goes on.
            progress->close();
            EXPECT_TRUE(progress->isVisible()) << c.name;
            ASSERT_EQ(catcher.closes, 1) << c.name;
            catcher.closes = 0;
        }
        const bool closed = window->close();
        ASSERT_EQ(Questions().size(), 1u) << c.name;
        EXPECT_EQ(Questions()[0].buttons,
                  (QStringList{QStringLiteral("Stop encoding and quit"),
                               QStringLiteral("Quit when the run ends"), QStringLiteral("Cancel")}))
            << c.name;
        EXPECT_EQ(Questions()[0].quiet, 2) << "Escape cancels";
        // Stopping to quit waits for the encoder to end before its file is judged and the program quits.
        EXPECT_FALSE(closed) << c.name;
        EXPECT_FALSE(window->IsClosed()) << c.name;

        if (c.answer == 0) {
            ASSERT_TRUE(WaitForRunEnd()) << c.name;
            EXPECT_FALSE(Alive(encoder)) << "the run ends once its encoder has";
            EXPECT_FALSE(fs::exists(half)) << "nothing half-written is kept";
            EXPECT_EQ(ReadFile(Entry("later.mp3")), "made long ago") << "an MP3 the run never touched stays";
            EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.closes == 1; }, 60000)) << "then it quits";
            EXPECT_TRUE(Summaries().empty()) << "nobody is left to read a summary";
            ExpectLaunchesInAll(1); // nothing further starts
            EXPECT_TRUE(window->close()) << "only the list's question is left, answered Discard";
            EXPECT_TRUE(window->IsClosed());
            break; // the window is gone
        }
        EXPECT_TRUE(Encoding()) << c.name;
        EXPECT_TRUE(Alive(encoder)) << c.name;
        if (c.answer == 1) {
            // The run goes on to its end, and then the window quits, without a summary.
            ASSERT_TRUE(WaitForRunEnd()) << c.name;
            EXPECT_EQ(Launches().size(), 2u) << c.name;
            EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.closes == 1; }, 60000)) << c.name;
            EXPECT_TRUE(Summaries().empty()) << c.name;
            EXPECT_TRUE(fs::exists(half)) << "an MP3 its encoder finished stays";
        } else {
            DeliverPostedEvents();
            EXPECT_EQ(catcher.closes, 0) << c.name;
            window->MessageReceived(Message(MSG_STOP_ENCODING));
            ASSERT_TRUE(WaitForRunEnd()) << c.name;
            EXPECT_FALSE(fs::exists(half)) << "what Stop cut short is not kept either";
            EXPECT_EQ(Summaries().size(), 1u) << c.name;
        }
    }
}

TEST_F(RunEnd, DuringARunWhatWaitsIsDisabledAndExitStillAsks)
{
    std::ofstream(Entry("hang.wav")) << "a sound file";
    AddEntries({"hang.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    auto* encode = Find<QPushButton>(window, "EncodeButton");
    auto* exit = Find<QPushButton>(window, "CloseButton");
    QAction* newList = nullptr;
    for (QAction* action : Find<QMenu>(window, "List")->actions()) {
        if (action->text() == QStringLiteral("&New"))
            newList = action;
    }
    ASSERT_NE(newList, nullptr);
    // What the run blocks says so, to the eye and to a screen reader; nothing modal stands in
    // front of the window, so "Exit" and its close box reach it.
    for (QWidget* blocked :
         {static_cast<QWidget*>(Find<QWidget>(window, "TabView")), static_cast<QWidget*>(encode)})
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(blocked)->state().disabled)
            << blocked->objectName().toStdString();
    EXPECT_FALSE(newList->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.closes == 1; }, 60000)) << "Exit posts the quit";

    window->MessageReceived(Message(MSG_STOP_ENCODING));
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(encode->isEnabled());
    EXPECT_TRUE(Find<QWidget>(window, "TabView")->isEnabled());
    EXPECT_TRUE(newList->isEnabled());
}

// "Quit when the run ends" asks about the unsaved list at once, so that the quit at the end needs
// nobody; "Cancel" there keeps the program.
TEST_F(RunEnd, QuitWhenTheRunEndsSettlesTheUnsavedListWhenChosen)
{
    std::ofstream(Entry("count.wav")) << "a sound file";
    for (int listAnswer : {2, 1}) { // Cancel, Discard
        SCOPED_TRACE(listAnswer);
        Alert::ForgetShown();
        catcher.closes = 0;
        window->List()->Clear();
        AddEntries({"count.wav"});
        window->MessageReceived(Message(MSG_ENCODE));
        ASSERT_TRUE(WaitForLaunches(1));
        Alert::AnswerNext(1); // Quit when the run ends
        Alert::AnswerNext(listAnswer);
        EXPECT_FALSE(window->close());
        ASSERT_EQ(AlertsTitled(QStringLiteral("SaveChanges")).size(), 1u) << "asked while the run goes on";
        ASSERT_TRUE(WaitForRunEnd());
        const bool quits = listAnswer == 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.closes == (quits ? 1 : 0); }, 60000));
        EXPECT_EQ(Summaries().empty(), quits);
        if (!quits)
            continue;
        // The quit it posts closes the window without asking again.
        window->removeEventFilter(&catcher);
        EXPECT_TRUE(window->close());
        EXPECT_EQ(AlertsTitled(QStringLiteral("SaveChanges")).size(), 1u);
    }
}

// Chosen, then taken back with "Cancel": the run ends without quitting, and the list is asked
// about again at the next quit.
TEST_F(RunEnd, QuitWhenTheRunEndsTakenBackAsksAboutTheListAgain)
{
    std::ofstream(Entry("count.wav")) << "a sound file";
    AddEntries({"count.wav"});
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForLaunches(1));
    Alert::AnswerNext(1); // Quit when the run ends
    Alert::AnswerNext(1); // Discard
    EXPECT_FALSE(window->close());
    Alert::AnswerNext(2); // Cancel: keep running, and the program
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Summaries().size() == 1; }, 60000));
    EXPECT_EQ(catcher.closes, 0);
    Alert::AnswerNext(2); // Cancel at the list's question
    EXPECT_FALSE(window->close());
    EXPECT_EQ(AlertsTitled(QStringLiteral("SaveChanges")).size(), 2u);
}

// Compressed sources kept with "delete" on: one note in the summary covering them all, and their
// entries marked as encoded, which they were, not as warnings.
TEST_F(RunEnd, SourcesKeptAreOneNoteAndTheirEntriesShowEncoded)
{
    for (const char* name : {"one.flac", "two.ogg", "three.flac"})
        std::ofstream(Entry(name)) << "a compressed sound file";
    AddEntries({"one.flac", "two.ogg", "three.flac"});
    Find<QCheckBox>(Find<OptionsView>(window, "Gogo options"), "DeleteWave")->setChecked(true);
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Summaries().size(), 1u);
    const QString text = Summaries()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("kept: only uncompressed sound files are deleted after encoding "
                                             "(3 files):\n    %1\n    %2\n    %3")
                                  .arg(QString::fromStdString(Entry("one.flac")),
                                       QString::fromStdString(Entry("two.ogg")),
                                       QString::fromStdString(Entry("three.flac")))))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("kept: only")), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window->List()->MarkOf(i), FilesList::Mark::Encoded) << i;
}

TEST_F(RunEnd, TheSummaryShowsTheMp3sAndDropsTheFilesThatAreGone)
{
    // With "delete" on; the stand-in deletes nothing, so one source is gone from the start.
    fs::create_directory(dir + "/mp3");
    std::ofstream(Entry("kept.wav")) << "a sound file";
    AddEntries({"gone.wav", "kept.wav", "fail.wav"});
    auto* options = Find<OptionsView>(window, "Gogo options");
    options->SetOutputDir(dir + "/mp3");
    Find<QCheckBox>(options, "DeleteWave")->setChecked(true);
    FilesList* list = window->List();

    Alert::AnswerNext(0); // Show MP3s
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Summaries().size(), 1u);
    const Alert::Record summary = Summaries()[0];
    EXPECT_EQ(summary.title, QStringLiteral("EncodeErrors"));
    EXPECT_EQ(summary.buttons,
              (QStringList{QStringLiteral("Show MP3s"), QStringLiteral("Remove deleted files from the list"),
                           QStringLiteral("OK")}));
    EXPECT_EQ(summary.quiet, 2);
    EXPECT_TRUE(summary.text.startsWith(QStringLiteral("Files encoded: 2, failed: 1, skipped: 0.\n"
                                                       "Sources deleted after encoding: 1, kept: 1.")))
        << summary.text.toStdString();
    EXPECT_TRUE(summary.text.endsWith(QStringLiteral(":\n") + QString::fromStdString(Entry("gone.wav"))));
    EXPECT_EQ(opener.opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(dir + "/mp3"))});

    // Each entry's mark, as it is drawn and as a screen reader hears it.
    EXPECT_EQ(list->MarkOf(0), FilesList::Mark::SourceGone);
    EXPECT_EQ(list->MarkOf(1), FilesList::Mark::Encoded);
    EXPECT_EQ(list->MarkOf(2), FilesList::Mark::Noted);
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(spoken);
    const QStringList heard = {spoken->child(0)->text(QAccessible::Description),
                               spoken->child(1)->text(QAccessible::Description),
                               spoken->child(2)->text(QAccessible::Description)};
    EXPECT_EQ(heard, (QStringList{QStringLiteral("Encoded; the file was deleted"), QStringLiteral("Encoded"),
                                  QStringLiteral("exit status 3")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(list->ItemIcon(i).isNull()) << i;
    EXPECT_NE(list->ItemIcon(0).cacheKey(), list->ItemIcon(1).cacheKey()) << "a mark of its own";

    // The next run's summary takes the gone file out; the others keep their marks.
    Alert::ForgetShown();
    Alert::AnswerNext(1);
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(list->CountItems(), 2);
    EXPECT_EQ(list->ItemAt(0), Entry("kept.wav"));
    EXPECT_EQ(list->MarkOf(0), FilesList::Mark::Encoded);
    EXPECT_EQ(list->MarkOf(1), FilesList::Mark::Noted);
    EXPECT_EQ(opener.opened.size(), 1u);

    // Nothing encoded, nothing gone: only "OK".
    Alert::ForgetShown();
    list->Select(0);
    list->RemoveFiles();
    window->MessageReceived(Message(MSG_ENCODE));
    ASSERT_TRUE(WaitForRunEnd());
    ASSERT_EQ(Summaries().size(), 1u);
    EXPECT_EQ(Summaries()[0].buttons, QStringList{QStringLiteral("OK")});
}

} // namespace
