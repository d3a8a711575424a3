// A started application with its main window, for the Files tab and its list: the application
// routes panel results and handed-over files to the window as in the running program.
#pragma once

#include "AppFixture.h"
#include "FilesList.h"
#include "FilesView.h"
#include "MainWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "core/Settings.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ListFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app = TarnwickApp::Instance();
        if (app->IsLaunching()) {
            // The first test of a process starts the application; no list type is installed then.
            Settings settings;
            settings.selfRegisterMimeType = false;
            WriteSettings(ThePlatform(), executable, settings);
            app->ReadyToRun();
            window = app->MainWindow();
        } else {
            app->ReadOptions();
            window = new TarnwickWindow(TarnwickApp::Instance()->Store(), ThePlatform());
            app->SetMainWindow(window);
        }
        ASSERT_NE(window, nullptr);
        app->Store().SetDontClearOnOpen(false);
        app->Store().SetDontCloseOnAdd(false);
        list = window->List();
        view = Find<FilesView>(window, "Files");
    }

    void TearDown() override
    {
        delete window;
        app->SetMainWindow(nullptr);
        AppFixture::TearDown();
    }

    // The Files tab's controls, found by their view names.
    QPushButton* RemoveButton() const { return Find<QPushButton>(view, "RemoveFiles"); }
    QPushButton* AddButton() const { return Find<QPushButton>(view, "AddFiles"); }
    QPushButton* MoveUpButton() const { return Find<QPushButton>(view, "MoveUp"); }
    QPushButton* MoveDownButton() const { return Find<QPushButton>(view, "MoveDown"); }
    // The "Add files" panel, once the tab has made it.
    FilePanel* AddFilesPanel() const
    {
        return view->findChild<FilePanel*>(QString(), Qt::FindDirectChildrenOnly);
    }

    std::string Write(const std::string& name, const std::string& contents = "RIFF") const
    {
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> Items() const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < list->CountItems(); ++i)
            entries.push_back(list->ItemAt(i));
        return entries;
    }

    void Fill(const std::vector<std::string>& paths)
    {
        list->Clear();
        for (const std::string& path : paths)
            list->AddFile(path);
    }

    // Entries "/m/0", "/m/1", ... and the events their addition posted handled.
    void FillNumbered(int count)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i)
            paths.push_back("/m/" + std::to_string(i));
        Fill(paths);
        Process();
    }

    void Select(const std::vector<int>& rows)
    {
        list->DeselectAll();
        for (int row : rows)
            list->Select(row, true);
    }

    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int i = 0; i < list->CountItems(); ++i) {
            if (list->IsItemSelected(i))
                rows.push_back(i);
        }
        return rows;
    }

    static void Process()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Enters the list type into this test's own MIME database and waits until lookups see it
    // (a process that looked up types before notices a change only after a few seconds).
    bool InstallListType(const std::string& probe)
    {
        const std::string mime = dir + "/data/mime";
        std::filesystem::create_directories(mime + "/packages");
        std::ofstream(mime + "/packages/x-tarnwick-list-test.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"text/x-Tarnwick-list\">\n"
               "    <comment>Tarnwick list</comment>\n"
               "    <glob pattern=\"*.twl\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n";
        if (QProcess::execute(QStringLiteral("update-mime-database"), {QString::fromStdString(mime)}) != 0)
            return false;
        QElapsedTimer waited;
        waited.start();
        while (ThePlatform().FileType(probe) != LIST_MIME_TYPE) {
            if (waited.elapsed() > 60000) // a bound for a fault only
                return false;
            QThread::msleep(100);
        }
        return true;
    }

    TarnwickApp* app = nullptr;
    TarnwickWindow* window = nullptr;
    FilesList* list = nullptr;
    FilesView* view = nullptr;
};
