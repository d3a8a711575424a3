// The file panels: none made before it is asked for, each kept once made, and Qt's shared dialog
// settings left alone by a run that never used one; the list panels' names and folders.
#include "FilePanel.h"
#include "AppFixture.h"
#include "Controls.h"
#include "ListFixture.h"
#include "MainWindow.h"
#include "ProgressWindow.h"
#include "Tarnwick.h"
#include "core/ListFile.h"
#include "core/Settings.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

QList<QFileDialog*> Panels()
{
    QList<QFileDialog*> panels;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(widget))
            panels << panel;
    }
    return panels;
}

using FilePanels = AppFixture;

TEST_F(FilePanels, NoneIsMadeBeforeItIsAskedForAndEachIsKept)
{
    TarnwickApp* app = TarnwickApp::Instance();
    Settings settings;
    settings.selfRegisterMimeType = false;
    WriteSettings(ThePlatform(), executable, settings);
    app->ReadyToRun();
    TarnwickWindow* window = app->MainWindow();
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Panels().isEmpty());
    // Nor the progress window, which waits for the first run.
    EXPECT_EQ(window->findChild<TarnwickProgressWindow*>(), nullptr);

    const std::pair<uint32_t, QString> requests[] = {
        {MSG_ADD_FILES, QStringLiteral("Add files")},
        {MSG_ADD_FOLDER, QStringLiteral("Add folder")},
        {MSG_OPEN_LIST, QStringLiteral("Open list")},
        {MSG_SAVE_LIST, QStringLiteral("Save list")},
        {MSG_SELECT_OUTPUT_DIR, QStringLiteral("Select output directory")},
        {MSG_LOCATE_GOGO, QStringLiteral("Locate Gogo")},
    };
    qsizetype made = 0;
    for (const auto& [code, title] : requests) {
        for (int time = 0; time < 2; ++time) {
            window->MessageReceived(Message(code));
            const QList<QFileDialog*> panels = Panels();
            ASSERT_EQ(panels.size(), made + 1) << title.toStdString();
            QFileDialog* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->windowTitle(), title);
            shown->reject();
        }
        ++made;
    }
    delete window;
    app->SetMainWindow(nullptr);
}

TEST_F(FilePanels, QtsSharedSettingsAreWrittenOnlyAfterAPanelWasUsed)
{
    // Every Qt program reads this file: its [FileDialog] section names the folder to start in.
    const std::string shared = dir + "/config/QtProject.conf";
    TarnwickApp::Instance()->ReadOptions();
    delete new TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform());
    EXPECT_FALSE(std::filesystem::exists(shared));

    auto* window = new TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform());
    window->MessageReceived(Message(MSG_ADD_FILES));
    qobject_cast<QFileDialog*>(QApplication::activeModalWidget())->reject();
    delete window;
    EXPECT_TRUE(std::filesystem::exists(shared));
}

class ListPanels : public ListFixture {
protected:
    FilePanel* Requested(uint32_t code)
    {
        window->MessageReceived(Message(code));
        return qobject_cast<FilePanel*>(QApplication::activeModalWidget());
    }

    // Types `name` into the panel and presses its default button.
    void Choose(FilePanel* panel, const QString& name)
    {
        panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
        static_cast<QDialog*>(panel)->accept(); // what the default button does
        Process();
    }
};

TEST_F(ListPanels, SaveAddsTheListExtensionAndAsksBeforeReplacingAFile)
{
    const std::string old = Write("lists/old.twl", "old list\n");
    Fill({"/m/one.wav"});
    const struct {
        const char* typed;
        const char* saved;
        QMessageBox::StandardButton answer; // NoButton: no question expected
    } cases[] = {
        {"mine", "mine.twl", QMessageBox::NoButton},
        {"mine.lst", "mine.lst", QMessageBox::NoButton},
        {"old", nullptr, QMessageBox::No},
        {"old", "old.twl", QMessageBox::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FilePanel* panel = Requested(MSG_SAVE_LIST_AS);
        ASSERT_NE(panel, nullptr);
        panel->setDirectory(QString::fromStdString(dir + "/lists"));
        QString asked;
        if (c.answer != QMessageBox::NoButton) {
            QTimer::singleShot(0, panel, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                asked = box->text();
                box->button(c.answer)->click();
            });
        }
        Choose(panel, QString::fromLatin1(c.typed));
        EXPECT_EQ(asked.isEmpty(), c.answer == QMessageBox::NoButton) << asked.toStdString();
        if (c.saved) {
            EXPECT_FALSE(panel->isVisible());
            EXPECT_EQ(ReadFile(dir + "/lists/" + c.saved), std::string(kListHeader) + "0;/m/one.wav\n");
        } else {
            // Not replaced: the panel stays for another name, the old file as it was.
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(ReadFile(old), "old list\n");
            panel->reject();
        }
    }
    EXPECT_TRUE(Alert::Shown().empty());
}

// Each panel opens centred on the main window, with every column as wide as what it shows.
// Each panel opens centred on the main window, wide enough for a name beside its size, type and
// date, and on the screen.
TEST_F(ListPanels, APanelOpensCentredOnItsWindowAndWideEnoughForItsColumns)
{
    window->setGeometry(150, 120, 500, 320);
    window->show();
    const QRect screen = window->screen()->availableGeometry();
    const std::pair<uint32_t, FilePanel*> panels[] = {{MSG_ADD_FILES, view->AddPanel()},
                                                      {MSG_OPEN_LIST, list->OpenPanel()}};
    for (const auto& [code, made] : panels) {
        SCOPED_TRACE(code);
        FilePanel* panel = Requested(code);
        ASSERT_EQ(panel, made);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const QPoint off = panel->frameGeometry().center() - window->frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << off.x() << "," << off.y();
        EXPECT_GE(panel->width(), std::min(screen.width(), panel->fontMetrics().averageCharWidth() * 100));
        EXPECT_TRUE(screen.contains(panel->frameGeometry()));
        auto* details = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        // The name takes the room the others leave; they are as wide as what they show.
        EXPECT_EQ(details->header()->sectionResizeMode(0), QHeaderView::Stretch);
        for (int column = 1; column < details->header()->count(); ++column)
            EXPECT_EQ(details->header()->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
        panel->reject();
    }
}

TEST_F(ListPanels, EachPanelOpensInTheFolderOfTheLastChoice)
{
    Write("sounds/one.wav");
    const std::string saved = dir + "/lists";
    fs::create_directories(saved);
    Fill({"/m/one.wav"});

    FilePanel* add = Requested(MSG_ADD_FILES);
    add->setDirectory(QString::fromStdString(dir + "/sounds"));
    Choose(add, QStringLiteral("one.wav"));
    ASSERT_FALSE(add->isVisible());

    // A panel made afterwards opens where that choice was made.
    FilePanel* save = Requested(MSG_SAVE_LIST);
    EXPECT_EQ(save->directory().absolutePath().toStdString(), dir + "/sounds");
    save->setDirectory(QString::fromStdString(saved));
    Choose(save, QStringLiteral("new"));
    ASSERT_TRUE(fs::exists(saved + "/new.twl"));
    // And so do the others, made before or after.
    for (uint32_t code : {MSG_OPEN_LIST, MSG_ADD_FILES}) {
        FilePanel* panel = Requested(code);
        EXPECT_EQ(panel->directory().absolutePath().toStdString(), saved);
        panel->reject();
    }
}

TEST_F(ListPanels, TheNameCompletionGoesWithThePanel)
{
    FilePanel* panel = Requested(MSG_ADD_FILES);
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QCompleter* completer = name->completer();
    ASSERT_NE(completer, nullptr);
    // The folder's names, given at once: the panel's own model reads the folder in a thread, and
    // under load now and then shows it empty for seconds, which is not what this test is about.
    completer->setModel(
        new QStringListModel({QStringLiteral("one.wav"), QStringLiteral("other.wav")}, completer));
    completer->setCompletionPrefix(QStringLiteral("o"));
    ASSERT_EQ(completer->completionCount(), 2);
    completer->setCurrentRow(0);
    completer->complete();
    ASSERT_TRUE(completer->popup()->isVisible());

    // Closed with its list open, and the list asked for again once the panel is gone, as a folder
    // read to its end asks for it.
    panel->reject();
    EXPECT_FALSE(completer->popup()->isVisible());
    completer->complete();
    Process();
    EXPECT_FALSE(completer->popup()->isVisible());

    // Shown again, the panel completes as before.
    FilePanel* again = Requested(MSG_ADD_FILES);
    ASSERT_EQ(again, panel);
    completer->complete();
    EXPECT_TRUE(completer->popup()->isVisible());
    panel->reject();
}

} // namespace
