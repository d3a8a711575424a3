#include "FilesView.h"

#include "Controls.h"
#include "FilePanel.h"
#include "FilesList.h"
#include "Tarnwick.h"
#include "core/SettingsStore.h"
#include "core/SoundFiles.h"

#include <QFrame>
#include <QPushButton>

FilesView::FilesView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget,
                     SettingsStore& store, QWidget* parent)
    : QWidget(parent), settings(store)
{
    setObjectName(QStringLiteral("Files"));
    setGeometry(frame);
    // The view's own bounds, right and bottom inclusive.
    const int right = frame.width() - 1;
    const int bottom = frame.height() - 1;

    auto makeButton = [this, commandTarget](const QString& name, const QString& label, uint32_t code,
                                            QPoint topLeft) {
        return CommandButton(name, label, code, commandTarget, this, topLeft);
    };
    // Created in this order, which is also the keyboard order.
    removeButton = makeButton(QStringLiteral("RemoveFiles"), tr("&Remove"), MSG_REMOVE_FILES,
                              QPoint(right - 74, bottom - 24));
    addButton = makeButton(QStringLiteral("AddFiles"), tr("&Add..."), MSG_ADD_FILES,
                           QPoint(right - 153, bottom - 24));
    // One pixel left of the view, as the row was always laid out.
    moveUpButton = makeButton(QStringLiteral("MoveUp"), tr("Move &up"), MSG_MOVE_UP, QPoint(-1, bottom - 24));
    moveDownButton = makeButton(QStringLiteral("MoveDown"), tr("Move &down"), MSG_MOVE_DOWN,
                                QPoint(moveUpButton->geometry().right() + 5, bottom - 24));
    removeButton->setEnabled(false);
    moveUpButton->setEnabled(false);
    moveDownButton->setEnabled(false);

    // A 2-pixel sunken frame over the list's area, with room for the button row below.
    scrollView = new QFrame(this);
    scrollView->setObjectName(QStringLiteral("FilesScroll"));
    scrollView->setAccessibleName(scrollView->objectName());
    scrollView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    scrollView->setLineWidth(2);
    scrollView->setGeometry(QRect(QPoint(0, 0), QPoint(right, bottom - 29)));

    filesList = new FilesList(scrollView->contentsRect(), settings, scrollView);
    filesList->setFrameShape(QFrame::NoFrame);
    filesList->encodeButton = encodeButton;
    filesList->removeButton = removeButton;
    filesList->moveUpButton = moveUpButton;
    filesList->moveDownButton = moveDownButton;
}

FilePanel* FilesView::AddPanel()
{
    if (!addPanel) {
        // The panel's choice reaches the application as files handed to the program.
        addPanel = new FilePanel(FilePanel::OpenPanel, FilePanel::Files, true, 0, tr("Add files"), this);
        addPanel->SetDefaultButtonLabel(tr("Add"));
        // What the bundled encoder reads first; anything else, lists included, under "All files".
        QStringList patterns;
        for (const std::string& pattern : SoundFilePatterns())
            patterns << QString::fromStdString(pattern);
        addPanel->setNameFilters(
            {tr("Sound files (%1)").arg(patterns.join(QLatin1Char(' '))), tr("All files (*)")});
    }
    return addPanel;
}

void FilesView::ShowAddPanel()
{
    FilePanel* panel = AddPanel();
    // Read at every showing, so that a changed setting holds from the next "Add..." on.
    const bool stayOpen = settings.DontCloseOnAdd();
    panel->SetHideWhenDone(!stayOpen);
    panel->SetCancelButtonLabel(stayOpen ? tr("Close") : tr("Cancel"));
    panel->Show();
}
