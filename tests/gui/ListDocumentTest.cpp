// The list as a document: the title names its file and marks unsaved changes, Save writes to that
// file without asking, and New, Open and Exit ask before unsaved entries are lost.
#include "ListDocument.h"
#include "ListFixture.h"
#include "core/ListFile.h"
#include "core/UserState.h"
#include "support/ListText.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;

const QString kDash = QStringLiteral(" \u2013 ");

// A main window whose quit request is only noted: the shared application must not end.
class DocumentWindow : public TarnwickWindow {
public:
    DocumentWindow() : TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform()) {}
    int closeRequests = 0;
    void MessageReceived(const Message& message) override
    {
        if (message.what == MSG_CLOSE)
            ++closeRequests;
        else
            TarnwickWindow::MessageReceived(message);
    }
};

class Document : public ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        delete window;
        document = new DocumentWindow;
        window = document;
        app->SetMainWindow(window);
        list = window->List();
        view = Find<FilesView>(window, "Files");
    }

    QString Title() const { return window->windowTitle(); }
    static QString Titled(const char* name, bool modified = false)
    {
        return QStringLiteral("Tarnwick 1.2") + kDash + QString::fromLatin1(name) +
               (modified ? QStringLiteral(" *") : QString());
    }

    // The save panel, answered at once with `name` in the test's folder.
    void AnswerSavePanel(const std::string& name) { FilePanel::AnswerNext({{}, dir, name}); }

    // What the window does on Exit: asks, and quits only once the question is settled.
    bool Exit()
    {
        const bool quits = window->QuitRequested();
        // Its quit request would end the application every test shares.
        if (quits)
            QCoreApplication::removePostedEvents(app, MessageEvent::EventType());
        return quits;
    }

    std::vector<QString> Questions() const
    {
        std::vector<QString> asked;
        for (const Alert::Record& alert : Alert::Shown()) {
            if (alert.title == QStringLiteral("SaveChanges"))
                asked.push_back(alert.text);
        }
        return asked;
    }

    DocumentWindow* document = nullptr;
};

TEST_F(Document, TheTitleFollowsSavesAndEditsAndSaveAsksOnlyTheFirstTime)
{
    EXPECT_EQ(Title(), QStringLiteral("Tarnwick 1.2"));
    list->AddFile("/m/one.wav");
    EXPECT_EQ(Title(), Titled("Untitled", true)) << "no list file yet";

    AnswerSavePanel("album.twl");
    window->MessageReceived(Message(MSG_SAVE_LIST));
    Process();
    const std::string album = dir + "/album.twl";
    EXPECT_EQ(ReadFile(album), ListFileText({"/m/one.wav"}));
    EXPECT_EQ(Title(), Titled("album.twl"));
    EXPECT_EQ(list->SavePanel()->TimesShown(), 1);

    const std::function<void()> edits[] = {
        [&] { list->AddFile("/m/two.wav"); },
        [&] {
            list->Select(0);
            window->MessageReceived(Message(MSG_MOVE_DOWN));
        },
        [&] {
            list->SelectAll();
            window->MessageReceived(Message(MSG_REMOVE_FILES));
        },
    };
    for (const auto& edit : edits) {
        edit();
        EXPECT_EQ(Title(), Titled("album.twl", true));
        // Saved again to the same file, without a panel.
        window->MessageReceived(Message(MSG_SAVE_LIST));
        Process();
        EXPECT_EQ(list->SavePanel()->TimesShown(), 1);
        EXPECT_EQ(ReadFile(album), ListFileText(Items()));
        EXPECT_EQ(Title(), Titled("album.twl"));
    }
    // The selection is no change to the list.
    list->AddFile("/m/three.wav");
    window->MessageReceived(Message(MSG_SAVE_LIST));
    list->SelectAll();
    list->DeselectAll();
    EXPECT_EQ(Title(), Titled("album.twl"));

    // "Save As..." asks, and the list belongs to the new file from then on.
    AnswerSavePanel("copy.twl");
    window->MessageReceived(Message(MSG_SAVE_LIST_AS));
    Process();
    EXPECT_EQ(list->SavePanel()->TimesShown(), 2);
    EXPECT_EQ(ReadFile(dir + "/copy.twl"), ReadFile(album));
    EXPECT_EQ(Title(), Titled("copy.twl"));

    // A save that fails leaves the mark.
    list->AddFile("/m/four.wav");
    fs::remove(dir + "/copy.twl");
    fs::create_directory(dir + "/copy.twl");
    window->MessageReceived(Message(MSG_SAVE_LIST));
    ASSERT_EQ(Alert::Shown().size(), 1u);
    EXPECT_EQ(Alert::Shown()[0].title, QStringLiteral("SaveOpenError"));
    EXPECT_EQ(Title(), Titled("copy.twl", true));

    // Opened, a list names its file; New leaves none.
    const std::string other = dir + "/other.twl";
    std::ofstream(other) << ListFileText({"/m/x.wav"});
    Alert::AnswerNext(1);
    Message open(MSG_OPEN_LIST_CHOSEN);
    open.refs = {other};
    window->MessageReceived(open);
    EXPECT_EQ(Title(), Titled("other.twl"));
    window->MessageReceived(Message(MSG_NEW_LIST));
    EXPECT_EQ(Title(), QStringLiteral("Tarnwick 1.2"));
    EXPECT_EQ(list->CountItems(), 0);
}

// What each answer does to New, Open and Exit, for a list with and without its own file.
// The list's name in the title, which a screen reader reads too, and in the question, as the list
// shows names: "report\u202Efdp.twl" does not pass for "reportlwt.pdf".
TEST_F(Document, TheListsNameIsShownWithItsDirectionCharactersWrittenOut)
{
    list->AddFile("/m/one.wav");
    AnswerSavePanel("report\u202Efdp.twl");
    window->MessageReceived(Message(MSG_SAVE_LIST));
    Process();
    EXPECT_EQ(Title(), Titled("report\\u202Efdp.twl"));
    list->AddFile("/m/two.wav");
    Alert::AnswerNext(2); // Cancel
    window->MessageReceived(Message(MSG_NEW_LIST));
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_TRUE(Questions()[0].contains(QStringLiteral("\u201Creport\\u202Efdp.twl\u201D")))
        << Questions()[0].toStdString();
}

TEST_F(Document, NewOpenAndExitAskBeforeUnsavedEntriesAreLost)
{
    enum Command { DoNew, DoOpen, DoExit };
    enum Answer { Save, Discard, Cancel };
    const std::string other = dir + "/other.twl";
    std::ofstream(other) << ListFileText({"/m/other.wav"});
    const std::string mine = dir + "/mine.twl";

    for (Command command : {DoNew, DoOpen, DoExit}) {
        for (bool hasFile : {false, true}) {
            for (Answer answer : {Save, Discard, Cancel}) {
                SCOPED_TRACE(std::to_string(command) + (hasFile ? " with a file, " : " untitled, ") +
                             std::to_string(answer));
                // A fresh untitled list, then, when wanted, one saved as mine.twl.
                Alert::AnswerNext(Discard);
                window->MessageReceived(Message(MSG_NEW_LIST));
                document->closeRequests = 0;
                fs::remove(mine);
                if (hasFile) {
                    Fill({"/m/old.wav"});
                    AnswerSavePanel("mine.twl");
                    window->MessageReceived(Message(MSG_SAVE_LIST_AS));
                    Process();
                }
                Fill({"/m/kept.wav"}); // unsaved
                Alert::Intercept(true);
                Alert::AnswerNext(answer);
                if (answer == Save && !hasFile)
                    AnswerSavePanel("mine.twl");

                bool quits = false;
                if (command == DoNew) {
                    window->MessageReceived(Message(MSG_NEW_LIST));
                } else if (command == DoOpen) {
                    Message open(MSG_OPEN_LIST_CHOSEN);
                    open.refs = {other};
                    window->MessageReceived(open);
                } else {
                    quits = Exit();
                }
                Process();

                ASSERT_EQ(Questions().size(), 1u);
                EXPECT_EQ(Questions()[0],
                          hasFile ? QStringLiteral("The list \u201cmine.twl\u201d has unsaved "
                                                   "changes. Save them first?")
                                  : QStringLiteral("This list has not been saved. Save it first?"));
                EXPECT_EQ(Alert::Shown()[0].buttons,
                          (QStringList{QStringLiteral("Save"), QStringLiteral("Discard"),
                                       QStringLiteral("Cancel")}));
                const bool goesOn = answer != Cancel;
                // Saved where asked: to the list's own file, or under the name the panel gave.
                if (answer == Save) {
                    EXPECT_EQ(ReadFile(mine), ListFileText({"/m/kept.wav"}));
                } else if (hasFile) {
                    EXPECT_EQ(ReadFile(mine), ListFileText({"/m/old.wav"}));
                } else {
                    EXPECT_FALSE(fs::exists(mine));
                }
                if (command == DoNew) {
                    EXPECT_EQ(Items(), goesOn ? Entries{} : Entries{"/m/kept.wav"});
                } else if (command == DoOpen) {
                    EXPECT_EQ(Items(), goesOn ? Entries{"/m/other.wav"} : Entries{"/m/kept.wav"});
                } else {
                    // Saved under a new name, the window quits once the panel has answered.
                    const bool later = answer == Save && !hasFile;
                    EXPECT_EQ(quits, goesOn && !later);
                    EXPECT_EQ(document->closeRequests, later ? 1 : 0);
                    EXPECT_EQ(Items(), Entries{"/m/kept.wav"});
                }
            }
        }
    }
}

// "Save" answered, the save fails: the entries stay, and what asked does not happen.
TEST_F(Document, AFailedSaveAtTheQuestionKeepsTheEntriesAndStopsTheCommand)
{
    enum Command { DoNew, DoOpen, DoExit };
    const std::string other = dir + "/other.twl";
    std::ofstream(other) << ListFileText({"/m/other.wav"});
    const std::string mine = dir + "/mine.twl";
    for (Command command : {DoNew, DoOpen, DoExit}) {
        for (bool hasFile : {false, true}) {
            SCOPED_TRACE(std::to_string(command) + (hasFile ? " with a file" : " untitled"));
            Alert::AnswerNext(1);
            window->MessageReceived(Message(MSG_NEW_LIST));
            document->closeRequests = 0;
            fs::remove_all(mine);
            if (hasFile) {
                Fill({"/m/old.wav"});
                AnswerSavePanel("mine.twl");
                window->MessageReceived(Message(MSG_SAVE_LIST_AS));
                Process();
            }
            Fill({"/m/kept.wav"});
            // Where the list would be written, a folder stands: the write fails.
            fs::remove(mine);
            fs::create_directory(mine);
            Alert::Intercept(true);
            Alert::AnswerNext(0);
            if (!hasFile)
                AnswerSavePanel("mine.twl");

            bool quits = false;
            if (command == DoNew) {
                window->MessageReceived(Message(MSG_NEW_LIST));
            } else if (command == DoOpen) {
                Message open(MSG_OPEN_LIST_CHOSEN);
                open.refs = {other};
                window->MessageReceived(open);
            } else {
                quits = Exit();
            }
            Process();

            EXPECT_EQ(Questions().size(), 1u);
            ASSERT_GE(Alert::Shown().size(), 2u);
            EXPECT_EQ(Alert::Shown()[1].title, QStringLiteral("SaveOpenError"));
            EXPECT_FALSE(quits);
            EXPECT_EQ(document->closeRequests, 0);
            EXPECT_EQ(Items(), Entries{"/m/kept.wav"});
            EXPECT_TRUE(Title().endsWith(QStringLiteral(" *")));
        }
    }
}

TEST_F(Document, NothingIsAskedWhenNothingWouldBeLost)
{
    const std::string other = dir + "/other.twl";
    std::ofstream(other) << ListFileText({"/m/other.wav"});
    Message open(MSG_OPEN_LIST_CHOSEN);
    open.refs = {other};
    const struct {
        const char* what;
        std::function<void()> setUp;
        std::function<void()> command;
    } cases[] = {
        {"New on an empty list", [] {}, [&] { window->MessageReceived(Message(MSG_NEW_LIST)); }},
        {"Exit with an empty list, edited",
         [&] {
             Fill({"/m/a.wav"});
             list->Clear();
         },
         [&] { EXPECT_TRUE(Exit()); }},
        {"Open over a list just opened", [&] { window->MessageReceived(open); },
         [&] { window->MessageReceived(open); }},
        {"Exit after a save",
         [&] {
             Fill({"/m/a.wav"});
             AnswerSavePanel("saved.twl");
             window->MessageReceived(Message(MSG_SAVE_LIST));
             Process();
         },
         [&] { EXPECT_TRUE(Exit()); }},
        {"Open that adds to the list",
         [&] {
             app->Store().SetDontClearOnOpen(true);
             Fill({"/m/a.wav"});
         },
         [&] {
             window->MessageReceived(open);
             EXPECT_EQ(Items(), (Entries{"/m/a.wav", "/m/other.wav"}));
             EXPECT_EQ(Title(), Titled("Untitled", true)) << "still no file of its own";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Alert::AnswerNext(1);
        window->MessageReceived(Message(MSG_NEW_LIST));
        app->Store().SetDontClearOnOpen(false);
        c.setUp();
        Alert::Intercept(true);
        c.command();
        EXPECT_TRUE(Questions().empty());
    }
}

// "Save" for a list without a file asks for a name; closing that panel drops what waited for it.
TEST_F(Document, AClosedSavePanelCancelsWhatWaitedForTheSave)
{
    Fill({"/m/kept.wav"});
    Alert::AnswerNext(0);
    window->MessageReceived(Message(MSG_NEW_LIST));
    FilePanel* panel = list->SavePanel();
    ASSERT_TRUE(panel->isVisible());
    panel->reject();
    EXPECT_EQ(Items(), Entries{"/m/kept.wav"});

    // A later save under a name is only a save.
    AnswerSavePanel("later.twl");
    window->MessageReceived(Message(MSG_SAVE_LIST_AS));
    Process();
    EXPECT_EQ(Items(), Entries{"/m/kept.wav"});
    EXPECT_EQ(Title(), Titled("later.twl"));
}

TEST_F(Document, RecentListsAreOfferedMostRecentFirstAndOpen)
{
    QMenu* listMenu = Find<QMenuBar>(window, "MenuBar")->findChild<QMenu*>(QStringLiteral("List"));
    QMenu* recent = Find<QMenu>(window, "RecentLists");
    const auto offered = [&] {
        emit listMenu->aboutToShow();
        std::vector<QString> labels;
        for (QAction* item : recent->actions())
            labels.push_back(item->text());
        return labels;
    };
    EXPECT_TRUE(offered().empty());
    EXPECT_FALSE(recent->isEnabled());

    std::vector<std::string> lists;
    for (int i = 0; i < 7; ++i) {
        lists.push_back(dir + "/list " + std::to_string(i) + " & more.twl");
        std::ofstream(lists.back()) << ListFileText({"/m/" + std::to_string(i) + ".wav"});
        Message open(MSG_OPEN_LIST_CHOSEN);
        open.refs = {lists.back()};
        window->MessageReceived(open);
    }
    fs::remove(lists[5]);
    // Five kept, the newest first; the one that went away is left out. Each is numbered, its
    // path shortened in the middle where it is long.
    const std::vector<QString> labels = offered();
    const char* expected[] = {"list 6 && more.twl", "list 4 && more.twl", "list 3 && more.twl",
                              "list 2 && more.twl"};
    ASSERT_EQ(labels.size(), std::size(expected));
    for (size_t i = 0; i < labels.size(); ++i) {
        EXPECT_TRUE(labels[i].startsWith(QStringLiteral("&%1 /").arg(i + 1))) << labels[i].toStdString();
        EXPECT_TRUE(labels[i].endsWith(QString::fromLatin1(expected[i]))) << labels[i].toStdString();
    }
    EXPECT_TRUE(recent->isEnabled());

    recent->actions().at(2)->trigger();
    Process();
    EXPECT_EQ(Items(), Entries{"/m/3.wav"});
    EXPECT_EQ(Title(), Titled("list 3 & more.twl"));
    EXPECT_EQ(RecentLists().front(), lists[3]);

    // The list panels show lists first, then everything.
    for (FilePanel* panel : {list->OpenPanel(), list->SavePanel()})
        EXPECT_EQ(panel->nameFilters(),
                  (QStringList{QStringLiteral("Tarnwick lists (*.twl)"), QStringLiteral("All files (*)")}));
}

// The program quits only once the window agrees: "Cancel" keeps it running with its list.
class QuitWithUnsavedEntries : public AppFixture {
protected:
    // Runs the program; once its window is up, `tick` gets it every 50 ms for as long as it returns
    // true. A stuck quit fails the test instead of hanging it.
    static int RunWithWindow(const std::function<bool(TarnwickWindow*)>& tick)
    {
        TarnwickApp* app = TarnwickApp::Instance();
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, app, [&] {
            TarnwickWindow* window = app->MainWindow();
            if (window && window->isVisible() && !tick(window))
                poll.stop();
        });
        poll.start();
        QTimer::singleShot(10000, app, [app] { app->exit(3); });
        return app->Run({});
    }
};

TEST_F(QuitWithUnsavedEntries, TheProgramStaysUntilTheQuestionIsSettled)
{
    TarnwickApp* app = TarnwickApp::Instance();
    int step = 0;
    const auto tick = [&](TarnwickWindow* window) {
        if (step == 0) {
            window->List()->AddFile("/m/unsaved.wav");
            Alert::AnswerNext(2); // "Cancel"
            PostMessage(app, Message(B_QUIT_REQUESTED));
        } else if (step == 4) {
            EXPECT_EQ(Alert::Shown().size(), 1u);
            EXPECT_FALSE(window->IsClosed());
            EXPECT_EQ(window->List()->CountItems(), 1);
            Alert::AnswerNext(1); // "Discard"
            window->close();
        }
        ++step;
        return true;
    };
    EXPECT_EQ(RunWithWindow(tick), 0);
    EXPECT_EQ(Alert::Shown().size(), 2u);
    EXPECT_TRUE(app->MainWindow()->IsClosed());
}

// A quit signal comes from someone who is not at the window: nothing is asked.
TEST_F(QuitWithUnsavedEntries, AQuitSignalQuitsWithoutAsking)
{
    const auto tick = [](TarnwickWindow* window) {
        window->List()->AddFile("/m/unsaved.wav");
        Alert::AnswerNext(2); // "Cancel", were it asked
        raise(SIGTERM);
        return false;
    };
    EXPECT_EQ(RunWithWindow(tick), 0);
    EXPECT_TRUE(Alert::Shown().empty());
    EXPECT_TRUE(TarnwickApp::Instance()->MainWindow()->IsClosed());
}

} // namespace
