#include "FilesList.h"

#include "Alert.h"
#include "FilePanel.h"
#include "MainWindow.h"
#include "TabView.h"
#include "Tarnwick.h"
#include "TarnwickApp.h"
#include "core/ListFile.h"
#include "core/Paths.h"

#include <QAbstractListModel>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <vector>

// The entries as the file system's bytes; every change is one model notification, so that large
// lists cost linear time.
class FilesModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(paths.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= paths.size())
            return {};
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const std::string& path = paths[size_t(index.row())];
        return QFile::decodeName(QByteArray::fromRawData(path.data(), qsizetype(path.size())));
    }

    void Insert(int row, std::string path)
    {
        beginInsertRows(QModelIndex(), row, row);
        paths.insert(paths.begin() + row, std::move(path));
        endInsertRows();
    }

    void Append(std::string path) { Insert(int(paths.size()), std::move(path)); }

    void Append(std::vector<std::string> more)
    {
        if (more.empty())
            return;
        const int first = int(paths.size());
        beginInsertRows(QModelIndex(), first, first + int(more.size()) - 1);
        if (paths.empty()) {
            paths = std::move(more);
        } else {
            paths.reserve(paths.size() + more.size());
            std::move(more.begin(), more.end(), std::back_inserter(paths));
        }
        endInsertRows();
    }

    void Replace(std::vector<std::string> replacement)
    {
        beginResetModel();
        paths.swap(replacement);
        endResetModel();
        // The old entries go after the views have let go of them.
    }

    void RemoveBlock(int first, int last)
    {
        beginRemoveRows(QModelIndex(), first, last);
        paths.erase(paths.begin() + first, paths.begin() + last + 1);
        endRemoveRows();
    }

    // Keeps the entries not marked, in order, in one pass.
    void RemoveMarked(const std::vector<char>& marked, size_t count)
    {
        std::vector<std::string> kept;
        kept.reserve(paths.size() - count);
        for (size_t i = 0; i < paths.size(); ++i) {
            if (!marked[i])
                kept.push_back(std::move(paths[i]));
        }
        Replace(std::move(kept));
    }

    // Exchanges the entry at `row` with its neighbour `row + step` (step 1 or -1).
    void MoveRow(int row, int step)
    {
        // Qt names the destination as the row before which the entry lands, counted before the move.
        const int destination = step < 0 ? row - 1 : row + 2;
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), destination);
        std::swap(paths[size_t(row)], paths[size_t(row + step)]);
        endMoveRows();
    }

    std::vector<std::string> paths;
};

namespace {

void SetEnabled(QPushButton* button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

bool CarriesFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

// A list only notes where files are: it takes them as a copy or a link, never as a move, after
// which a file manager would delete the originals.
Qt::DropAction ActionFor(const QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (event->possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

bool AcceptFiles(QDropEvent* event)
{
    const Qt::DropAction action = ActionFor(event);
    if (action == Qt::IgnoreAction || !CarriesFiles(event->mimeData())) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

} // namespace

FilesList::FilesList(const QRect& frame, TarnwickWindow* window, QWidget* parent)
    : QListView(parent), mainWindow(window), filesModel(new FilesModel(this))
{
    setObjectName(QStringLiteral("FilesList"));
    setAccessibleName(objectName());
    setGeometry(frame);
    setModel(filesModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view need not measure each of a long list.
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideMiddle);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);

    savePanel = new FilePanel(FilePanel::SavePanel, FilePanel::Files, false, MSG_SAVE_LIST_CHOSEN,
                              QStringLiteral("Save list"), this);
    openPanel = new FilePanel(FilePanel::OpenPanel, FilePanel::Files, false, MSG_OPEN_LIST_CHOSEN,
                              QStringLiteral("Open list"), this);
}

FilesList::~FilesList() = default;

int FilesList::CountItems() const
{
    return filesModel->rowCount();
}

std::string FilesList::ItemAt(int index) const
{
    if (index < 0 || index >= CountItems())
        return {};
    return filesModel->paths[size_t(index)];
}

bool FilesList::AddItem(const std::string& path)
{
    filesModel->Append(path);
    SetEnabled(encodeButton, true);
    SelectionChanged();
    return true;
}

bool FilesList::AddItem(const std::string& path, int index)
{
    if (index < 0 || index > CountItems())
        return false;
    filesModel->Insert(index, path);
    SetEnabled(encodeButton, true);
    SelectionChanged();
    return true;
}

void FilesList::AddFile(const std::string& path)
{
    if (AddItem(path))
        SelectionChanged();
}

void FilesList::RemoveFiles()
{
    const QItemSelection selection = selectionModel()->selection();
    if (!selection.isEmpty()) {
        // Mark first, then take the marked out in one pass: a scattered selection costs no more
        // than a contiguous one.
        const int count = CountItems();
        std::vector<char> marked(size_t(count), 0);
        size_t selected = 0;
        int first = count;
        int last = -1;
        for (const QItemSelectionRange& range : selection) {
            for (int row = std::max(range.top(), 0); row <= std::min(range.bottom(), count - 1); ++row) {
                if (!marked[size_t(row)]) {
                    marked[size_t(row)] = 1;
                    ++selected;
                }
            }
            first = std::min(first, range.top());
            last = std::max(last, range.bottom());
        }
        if (selected == size_t(last - first + 1))
            filesModel->RemoveBlock(first, last);
        else if (selected > 0)
            filesModel->RemoveMarked(marked, selected);
    }
    if (CountItems() == 0)
        SetEnabled(encodeButton, false);
    SelectionChanged();
}

void FilesList::Clear()
{
    filesModel->Replace({});
    SetEnabled(encodeButton, false);
    SelectionChanged();
}

int FilesList::CountSelected() const
{
    int count = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        count += range.height();
    return count;
}

int FilesList::SingleSelected() const
{
    const QItemSelection selection = selectionModel()->selection();
    if (selection.size() != 1 || selection.front().height() != 1)
        return -1;
    return selection.front().top();
}

void FilesList::SelectionChanged()
{
    const int single = SingleSelected();
    SetEnabled(removeButton, selectionModel()->hasSelection());
    SetEnabled(moveUpButton, single > 0);
    SetEnabled(moveDownButton, single >= 0 && single < CountItems() - 1);
}

void FilesList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    SelectionChanged();
}

void FilesList::MoveSelected(int step)
{
    const int row = SingleSelected();
    const int to = row + step;
    if (row >= 0 && to >= 0 && to < CountItems()) {
        filesModel->MoveRow(row, step);
        scrollTo(filesModel->index(to));
    }
    SelectionChanged();
}

void FilesList::MoveUp()
{
    MoveSelected(-1);
}

void FilesList::MoveDown()
{
    MoveSelected(1);
}

void FilesList::ShowOpen()
{
    openPanel->Show();
}

void FilesList::ShowSave()
{
    savePanel->Show();
}

void FilesList::Save(const std::string& path)
{
    switch (SaveListFile(path, filesModel->paths)) {
    case ListSaveResult::Saved:
        break;
    case ListSaveResult::OpenError:
        Alert::Go(QStringLiteral("SaveOpenError"),
                  QStringLiteral("Can't create or open output file. Please check that the file isn't on a "
                                 "read-only disk, or the file you want to overwrite isn't used by other "
                                 "applications."));
        break;
    case ListSaveResult::WriteError:
        Alert::Go(QStringLiteral("SaveWriteError"), QStringLiteral("Can't write to output file. Disk full?"));
        break;
    }
}

void FilesList::Open(const std::string& path)
{
    // The whole file is read before the list changes, so a file that fails changes nothing.
    std::vector<std::string> entries;
    if (ReadListFile(path, &entries) != 0) {
        Alert::Go(QStringLiteral("OpenOpenError"),
                  QStringLiteral("Can't open input file. Please make sure you have access to the file."));
        return;
    }
    if (mainWindow && mainWindow->tabView)
        mainWindow->tabView->setCurrentIndex(0);
    if (TarnwickApp::Instance()->dontClearOnOpen)
        filesModel->Append(std::move(entries));
    else
        filesModel->Replace(std::move(entries));
    SetEnabled(encodeButton, CountItems() > 0);
    SelectionChanged();
}

void FilesList::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFiles(event);
}

void FilesList::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptFiles(event);
}

void FilesList::dropEvent(QDropEvent* event)
{
    if (!AcceptFiles(event))
        return;
    // Whatever the files are, they become entries; a dropped list is not opened.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            AddItem(TraversedPath(QFile::encodeName(url.toLocalFile()).toStdString()));
    }
}
