#include "FilesList.h"

#include "Alert.h"
#include "FilePanel.h"
#include "Tarnwick.h"
#include "core/ListFile.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "core/SoundFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <filesystem>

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

FilesList::FilesList(const QRect& frame, SettingsStore& store, Platform& platformService, QWidget* parent)
    : ListView(parent), settings(store), platform(platformService)
{
    setObjectName(QStringLiteral("FilesList"));
    // Heard as the tab it fills.
    setAccessibleName(tr("Files"));
    setGeometry(frame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

FilesList::~FilesList() = default;

std::string FilesList::ItemAt(int index) const
{
    if (index < 0 || index >= CountItems())
        return {};
    return Entries().At(index);
}

bool FilesList::AddItem(const std::string& path)
{
    AppendEntry(path);
    SetEnabled(encodeButton, true);
    SelectionChanged();
    return true;
}

bool FilesList::AddItem(const std::string& path, int index)
{
    if (index < 0 || index > CountItems())
        return false;
    InsertEntry(index, path);
    SetEnabled(encodeButton, true);
    SelectionChanged();
    return true;
}

void FilesList::AddFile(const std::string& path)
{
    if (AddItem(path))
        SelectionChanged();
}

void FilesList::AddFileOrFolder(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        AddFile(path);
        return;
    }
    for (const std::string& file : SoundFilesIn(path))
        AddFile(TraversedPath(file));
}

void FilesList::RemoveFiles()
{
    RemoveSelectedEntries();
    if (CountItems() == 0)
        SetEnabled(encodeButton, false);
    SelectionChanged();
}

void FilesList::Clear()
{
    ReplaceEntries({});
    SetEnabled(encodeButton, false);
    SelectionChanged();
}

int FilesList::CountSelected() const
{
    return Entries().CountSelected();
}

void FilesList::SelectionChanged()
{
    const int single = Entries().SingleSelected();
    SetEnabled(removeButton, CountSelected() > 0);
    SetEnabled(moveUpButton, single > 0);
    SetEnabled(moveDownButton, single >= 0 && single < CountItems() - 1);
    emit Changed();
}

void FilesList::MoveSelected(int step)
{
    const int index = Entries().SingleSelected();
    const int to = index + step;
    if (index >= 0 && to >= 0 && to < CountItems()) {
        MoveEntry(index, to);
        ScrollToItem(to);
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

void FilesList::KeepInStep(QPushButton* encode, QPushButton* remove, QPushButton* moveUp,
                           QPushButton* moveDown)
{
    encodeButton = encode;
    removeButton = remove;
    moveUpButton = moveUp;
    moveDownButton = moveDown;
}

// Lists first; a list that lost its name's extension is still found under "All files".
static void ShowListsFirst(FilePanel* panel)
{
    panel->setNameFilters({FilesList::tr("Tarnwick lists (*.twl)"), FilesList::tr("All files (*)")});
}

FilePanel* FilesList::OpenPanel()
{
    if (!openPanel) {
        openPanel = new FilePanel(FilePanel::OpenPanel, FilePanel::Files, false, MSG_OPEN_LIST_CHOSEN,
                                  tr("Open list"), this);
        ShowListsFirst(openPanel);
    }
    return openPanel;
}

FilePanel* FilesList::SavePanel()
{
    if (!savePanel) {
        savePanel = new FilePanel(FilePanel::SavePanel, FilePanel::Files, false, MSG_SAVE_LIST_CHOSEN,
                                  tr("Save list"), this);
        // A name without an extension gets the list's own.
        savePanel->setDefaultSuffix(QStringLiteral("twl"));
        ShowListsFirst(savePanel);
    }
    return savePanel;
}

void FilesList::ShowOpen()
{
    OpenPanel()->Show();
}

void FilesList::ShowSave()
{
    SavePanel()->Show();
}

bool FilesList::Save(const std::string& path)
{
    switch (SaveListFile(platform, path, Entries().Paths())) {
    case ListSaveResult::Saved:
        return true;
    case ListSaveResult::OpenError:
        Alert::Go(QStringLiteral("SaveOpenError"),
                  tr("Can't create or open output file. Please check that the file isn't on a read-only "
                     "disk, or the file you want to overwrite isn't used by other applications."));
        break;
    case ListSaveResult::WriteError:
        Alert::Go(QStringLiteral("SaveWriteError"), tr("Can't write to output file. Disk full?"));
        break;
    case ListSaveResult::Unsavable:
        ReportUnsavable();
        break;
    }
    return false;
}

void FilesList::ReportUnsavable() const
{
    constexpr size_t kMaxNamed = 10;
    const std::vector<size_t> unsavable = UnsavableEntries(Entries().Paths());
    QStringList names;
    for (size_t i = 0; i < unsavable.size() && i < kMaxNamed; ++i) {
        // A line break is shown as such, so that the alert says which entry it is.
        names << FromPath(ItemAt(int(unsavable[i])))
                     .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                     .replace(QChar(0), QStringLiteral("\\0"));
    }
    if (unsavable.size() > kMaxNamed)
        names << tr("... and %1 more.").arg(unsavable.size() - kMaxNamed);
    Alert::Go(QStringLiteral("SaveEntryError"),
              tr("Can't save the list: a list file cannot hold these entries (a path with a line break, or "
                 "one that is not absolute). The list file was left as it was.\n\n%1")
                  .arg(names.join(QLatin1Char('\n'))));
}

bool FilesList::Open(const std::string& path)
{
    // The whole file is read before the list changes, so a file that fails changes nothing.
    std::vector<std::string> read;
    if (ReadListFile(path, &read) != 0) {
        Alert::Go(QStringLiteral("OpenOpenError"),
                  tr("Can't open input file. Please make sure you have access to the file."));
        return false;
    }
    if (settings.DontClearOnOpen())
        AppendEntries(std::move(read));
    else
        ReplaceEntries(std::move(read));
    SetEnabled(encodeButton, CountItems() > 0);
    SelectionChanged();
    emit ListOpened();
    return true;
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
    // Whatever the files are, they become entries; a dropped list is not opened, a dropped folder
    // gives its sound files.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            AddFileOrFolder(TraversedPath(QFile::encodeName(url.toLocalFile()).toStdString()));
    }
}

void FilesList::MarkFailures(const std::vector<std::pair<std::string, QString>>& failed)
{
    marks.clear();
    std::unordered_map<std::string, QString> reasons(failed.begin(), failed.end());
    for (int i = 0; i < CountItems(); ++i) {
        const auto found = reasons.find(Entries().At(i));
        if (found != reasons.end())
            marks[i] = found->second;
    }
    markedGeneration = Entries().Generation();
    viewport()->update();
}

bool FilesList::IsMarked(int index) const
{
    return Entries().Generation() == markedGeneration && marks.count(index) > 0;
}

bool FilesList::HasItemIcons() const
{
    return !marks.empty() && Entries().Generation() == markedGeneration;
}

QIcon FilesList::ItemIcon(int index) const
{
    return IsMarked(index) ? style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this) : QIcon();
}

QString FilesList::ItemNote(int index) const
{
    return IsMarked(index) ? marks.at(index) : QString();
}
