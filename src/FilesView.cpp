#include "FilesView.h"

#include "Controls.h"
#include "FilePanel.h"
#include "FilesList.h"
#include "Message.h"
#include "Tarnwick.h"
#include "core/SettingsStore.h"
#include "core/SoundFiles.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

// A button of the row beneath the list: as wide as its text needs, and at least 75, the width the
// row was drawn for. The style's own floor (80 in Fusion) would leave no room for five buttons in
// a window of 441.
class RowButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override
    {
        const QSize usual = QPushButton::sizeHint();
        QStyleOptionButton option;
        initStyleOption(&option);
        // What the style adds around a text too wide for its floor.
        constexpr int kWide = 1000;
        const int padding =
            style()
                ->sizeFromContents(QStyle::CT_PushButton, &option, QSize(kWide, usual.height()), this)
                .width() -
            kWide;
        const int text = fontMetrics().size(Qt::TextShowMnemonic, this->text()).width();
        return QSize(std::min(usual.width(), std::max(kMinimumWidth, text + padding)), usual.height());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kMinimumWidth = 75;
};

QPushButton* MakeRowButton(const QString& name, const QString& label, uint32_t code, QObject* target,
                           QWidget* parent)
{
    return PostOnClick(Named(new RowButton(label, parent), name), code, target);
}

} // namespace

FilesView::FilesView(const QRect& frame, QPushButton* encodeButton, QObject* commandTarget,
                     SettingsStore& store, Platform& platform, QWidget* parent)
    : QWidget(parent), settings(store)
{
    setObjectName(QStringLiteral("Files"));
    setGeometry(frame);

    // Built in the order the eye reads the tab, which is also the keyboard's: the list, then the
    // buttons beneath it from left to right.
    // A 2-pixel sunken frame around the list.
    scrollView = new QFrame(this);
    scrollView->setObjectName(QStringLiteral("FilesScroll"));
    scrollView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    scrollView->setLineWidth(2);
    filesList = new FilesList(scrollView->contentsRect(), settings, platform, scrollView);
    filesList->setFrameShape(QFrame::NoFrame);
    auto* frameLayout = new QVBoxLayout(scrollView);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(filesList);

    auto makeButton = [this, commandTarget](const QString& name, const QString& label, uint32_t code) {
        return MakeRowButton(name, label, code, commandTarget, this);
    };
    moveUpButton = makeButton(QStringLiteral("MoveUp"), tr("Move &up"), MSG_MOVE_UP);
    moveDownButton = makeButton(QStringLiteral("MoveDown"), tr("Move &down"), MSG_MOVE_DOWN);
    addFolderButton = makeButton(QStringLiteral("AddFolder"), tr("Add f&older..."), MSG_ADD_FOLDER);
    addButton = makeButton(QStringLiteral("AddFiles"), tr("&Add..."), MSG_ADD_FILES);
    removeButton = makeButton(QStringLiteral("RemoveFiles"), tr("&Remove"), MSG_REMOVE_FILES);
    removeButton->setEnabled(false);
    moveUpButton->setEnabled(false);
    moveDownButton->setEnabled(false);

    // The list takes the room the button row leaves above it; "Move up" and "Move down" at the
    // left, "Add folder...", "Add..." and "Remove" at the right; each button its preferred size. Each
    // control starts 5 right of or below the last pixel of the one before, which leaves gaps of 4.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(moveUpButton);
    buttons->addSpacing(4);
    buttons->addWidget(moveDownButton);
    // The two groups stay apart also where long labels leave no room to spare.
    buttons->addSpacing(4);
    buttons->addStretch(1);
    buttons->addWidget(addFolderButton);
    buttons->addSpacing(4);
    buttons->addWidget(addButton);
    buttons->addSpacing(4);
    buttons->addWidget(removeButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(scrollView, 1);
    column->addLayout(buttons);

    filesList->KeepInStep(encodeButton, removeButton, moveUpButton, moveDownButton);

    // Delete in the list removes what is selected, as "Remove" does (and only when it may).
    auto* removeKey = new QAction(filesList);
    removeKey->setShortcut(QKeySequence::Delete);
    removeKey->setShortcutContext(Qt::WidgetShortcut);
    filesList->addAction(removeKey);
    connect(removeKey, &QAction::triggered, removeButton, &QPushButton::click);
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

FilePanel* FilesView::AddFolderPanel()
{
    if (!addFolderPanel) {
        addFolderPanel = new FilePanel(FilePanel::OpenPanel, FilePanel::Directories, false,
                                       MSG_ADD_FOLDER_CHOSEN, tr("Add folder"), this);
        addFolderPanel->SetDefaultButtonLabel(tr("Add"));
    }
    return addFolderPanel;
}

void FilesView::ShowAddFolderPanel()
{
    ShowAdding(AddFolderPanel());
}

void FilesView::ShowAddPanel()
{
    ShowAdding(AddPanel());
}

void FilesView::ShowAdding(FilePanel* panel)
{
    // Read at every showing, so that a changed setting holds from the next "Add..." on.
    const bool stayOpen = settings.DontCloseOnAdd();
    panel->SetHideWhenDone(!stayOpen);
    panel->SetCancelButtonLabel(stayOpen ? tr("Close") : tr("Cancel"));
    panel->Show();
}
