#include "FilesList.h"

// Placeholder until the list lands.
FilesList::FilesList(const QRect& frame, TarnwickWindow* window, QWidget* parent)
    : QListView(parent), mainWindow(window)
{
    setObjectName(QStringLiteral("FilesList"));
    setGeometry(frame);
}
void FilesList::AddFile(const std::string&) {}
void FilesList::RemoveFiles() {}
void FilesList::Clear() {}
void FilesList::MoveUp() {}
void FilesList::MoveDown() {}
void FilesList::ShowOpen() {}
void FilesList::ShowSave() {}
void FilesList::Save(const std::string&) {}
void FilesList::Open(const std::string&) {}
int FilesList::CountItems() const
{
    return 0;
}
std::string FilesList::ItemAt(int) const
{
    return {};
}
