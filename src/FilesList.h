// The list of files to encode, in encoding order.
#pragma once

#include <QListView>

#include <string>

class QPushButton;
class TarnwickWindow;

class FilesList : public QListView {
    Q_OBJECT
public:
    FilesList(const QRect& frame, TarnwickWindow* mainWindow, QWidget* parent = nullptr);

    void AddFile(const std::string& path);
    void RemoveFiles();
    void Clear();
    void MoveUp();
    void MoveDown();
    void ShowOpen();
    void ShowSave();
    void Save(const std::string& path);
    void Open(const std::string& path);

    int CountItems() const;
    std::string ItemAt(int index) const;

    QPushButton* encodeButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* moveUpButton = nullptr;
    QPushButton* moveDownButton = nullptr;

private:
    TarnwickWindow* mainWindow;
};
