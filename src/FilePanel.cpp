#include "FilePanel.h"

#include <algorithm>

#include "Message.h"
#include "Tarnwick.h"
#include "platform/PathEncoding.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QHideEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>

std::deque<FilePanel::Answer> FilePanel::nextAnswers;
QString FilePanel::folderUsedLast;

FilePanel::FilePanel(Mode panelMode, Flavor flavor, bool multipleSelection, uint32_t messageCode,
                     const QString& title, QWidget* parent)
    : QFileDialog(parent), mode(panelMode), code(messageCode)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    if (mode == SavePanel) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // Qt asks before a chosen name replaces another file.
    } else if (flavor == Directories) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
    } else {
        setFileMode(multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // A chosen link is reported as the link; whoever needs its target resolves it.
    if (flavor == FilesAndLinks)
        setOption(QFileDialog::DontResolveSymlinks);
}

void FilePanel::Show()
{
    ++timesShown;
    if (!nextAnswers.empty()) {
        Answer answer = nextAnswers.front();
        nextAnswers.pop_front();
        PostChoice(answer);
        return;
    }
    if (!isVisible() && !folderUsedLast.isEmpty())
        setDirectory(folderUsedLast);
    if (!isVisible())
        Place();
    show();
    raise();
    activateWindow();
}

void FilePanel::Place()
{
    // Wide enough for a name, its size, type and date side by side, each column as wide as what
    // it shows; the name takes what room is left.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QFontMetrics metrics(font());
    QSize size = sizeHint().expandedTo(QSize(metrics.averageCharWidth() * 100, metrics.height() * 28));
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* shownOn = owner ? owner->screen() : screen();
    if (shownOn)
        size = size.boundedTo(shownOn->availableGeometry().size());
    resize(size);
    // Centred on the window it belongs to, and on its screen.
    if (owner) {
        QRect frame(QPoint(), size);
        frame.moveCenter(owner->frameGeometry().center());
        if (shownOn) {
            const QRect room = shownOn->availableGeometry();
            frame.moveLeft(
                std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
            frame.moveTop(
                std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height())));
        }
        move(frame.topLeft());
    }
}

void FilePanel::PostChoice(const Answer& answer)
{
    Message message(code == 0 ? B_REFS_RECEIVED : code);
    if (mode == SavePanel) {
        message.directory = answer.directory;
        message.name = answer.name;
    } else {
        message.refs = answer.refs;
    }
    PostMessage(QCoreApplication::instance(), std::move(message));
}

void FilePanel::done(int result)
{
    if (result != QDialog::Accepted) {
        QFileDialog::done(result);
        return;
    }
    Answer answer;
    const QStringList chosen = selectedFiles();
    if (mode == SavePanel) {
        if (chosen.isEmpty())
            return;
        const QFileInfo info(chosen.front());
        answer.directory = ToPath(info.absolutePath());
        answer.name = ToPath(info.fileName());
    } else {
        for (const QString& path : chosen)
            answer.refs.push_back(ToPath(path));
    }
    PostChoice(answer);
    folderUsedLast = directory().absolutePath();
    if (hideWhenDone)
        QFileDialog::done(result);
    // Otherwise stay open for the next batch; the base would hide the panel.
}

QWidget* FilePanel::CompleterPopup() const
{
    const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return name && name->completer() ? name->completer()->popup() : nullptr;
}

// The completion list outlives the panel: pressed Return closes the panel while the folder is
// still being read, and the list pops up afterwards, alone on the screen until the next click.
void FilePanel::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    QWidget* popup = CompleterPopup();
    if (popup && popup != watchedPopup) {
        popup->installEventFilter(this);
        watchedPopup = popup;
    }
}

void FilePanel::hideEvent(QHideEvent* event)
{
    if (QWidget* popup = CompleterPopup())
        popup->hide();
    QFileDialog::hideEvent(event);
}

bool FilePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedPopup && event->type() == QEvent::Show && !isVisible())
        QMetaObject::invokeMethod(watchedPopup, &QWidget::hide, Qt::QueuedConnection);
    return QFileDialog::eventFilter(watched, event);
}
