// The Files tab: the list in its frame with a vertical scroll bar, "Move up" and "Move down" at the
// left beneath it, "Add folder...", "Add..." and "Remove" at the right, and the panels that add.
#pragma once

#include <QWidget>

class FilePanel;
class FilesList;
class Platform;
class QFrame;
class QPushButton;
class SettingsStore;

class FilesView : public QWidget {
    Q_OBJECT
public:
    // The buttons post their codes to `commandTarget`, the main window.
    FilesView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget, SettingsStore& settings,
              Platform& platform, QWidget* parent = nullptr);

    // MSG_ADD_FILES: sets up and shows the "Add files" panel.
    void ShowAddPanel();
    // MSG_ADD_FOLDER: sets up and shows the "Add folder" panel.
    void ShowAddFolderPanel();
    // The panels, each made on its first request and kept for the next.
    FilePanel* AddPanel();
    FilePanel* AddFolderPanel();

    // The list, for the main window's commands.
    FilesList* List() const { return filesList; }

private:
    // Both adding panels heed "don't close on add".
    void ShowAdding(FilePanel* panel);

    QPushButton* addButton = nullptr;
    QPushButton* addFolderButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* moveUpButton = nullptr;
    QPushButton* moveDownButton = nullptr;
    // "FilesScroll": the sunken frame around the list; the list brings its own scroll bar.
    QFrame* scrollView = nullptr;
    FilesList* filesList = nullptr;
    // Null until first asked for: a panel reads its folder and Qt's shared dialog settings when made.
    FilePanel* addPanel = nullptr;
    FilePanel* addFolderPanel = nullptr;
    SettingsStore& settings;
};
