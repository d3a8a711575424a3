// The file panels: none made before it is asked for, each kept once made, and Qt's shared dialog
// settings left alone by a run that never used one.
#include "AppFixture.h"
#include "MainWindow.h"
#include "Tarnwick.h"
#include "core/Settings.h"

#include <QApplication>
#include <QFileDialog>

#include <filesystem>

namespace {

QList<QFileDialog*> Panels()
{
    QList<QFileDialog*> panels;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* panel = qobject_cast<QFileDialog*>(widget))
            panels << panel;
    }
    return panels;
}

} // namespace

using FilePanels = AppFixture;

TEST_F(FilePanels, NoneIsMadeBeforeItIsAskedForAndEachIsKept)
{
    TarnwickApp* app = TarnwickApp::Instance();
    Settings settings;
    settings.selfRegisterMimeType = false;
    WriteSettings(ThePlatform(), executable, settings);
    app->ReadyToRun();
    TarnwickWindow* window = app->mainWindow;
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Panels().isEmpty());

    const std::pair<uint32_t, QString> requests[] = {
        {MSG_ADD_FILES, QStringLiteral("Add files")},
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
    app->mainWindow = nullptr;
}

TEST_F(FilePanels, QtsSharedSettingsAreWrittenOnlyAfterAPanelWasUsed)
{
    // Every Qt program reads this file: its [FileDialog] section names the folder to start in.
    const std::string shared = dir + "/config/QtProject.conf";
    TarnwickApp::Instance()->ReadOptions();
    delete new TarnwickWindow(TarnwickApp::Instance()->Store());
    EXPECT_FALSE(std::filesystem::exists(shared));

    auto* window = new TarnwickWindow(TarnwickApp::Instance()->Store());
    window->MessageReceived(Message(MSG_ADD_FILES));
    qobject_cast<QFileDialog*>(QApplication::activeModalWidget())->reject();
    delete window;
    EXPECT_TRUE(std::filesystem::exists(shared));
}
