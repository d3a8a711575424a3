// The Files tab: the list in a scroll view with Move up, Move down, Add... and Remove.
#pragma once

#include <QWidget>

class FilePanel;
class FilesList;
class QPushButton;
class TarnwickWindow;

class FilesView : public QWidget {
    Q_OBJECT
public:
    FilesView(const QRect& frame, QPushButton* encodeButton, TarnwickWindow* mainWindow,
              QWidget* parent = nullptr);

    // MSG_ADD_FILES: sets up and shows the "Add files" panel.
    void ShowAddPanel();

    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* moveUpButton = nullptr;
    QPushButton* moveDownButton = nullptr;
    FilesList* filesList = nullptr;
    FilePanel* addPanel = nullptr;
};
