#include "FilesView.h"

#include "FilesList.h"

// Placeholder until the Files tab lands.
FilesView::FilesView(const QRect& frame, QPushButton*, TarnwickWindow* mainWindow, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Files"));
    setGeometry(frame);
    filesList = new FilesList(QRect(2, 2, frame.width() - 18, frame.height() - 33), mainWindow, this);
}
void FilesView::ShowAddPanel() {}
