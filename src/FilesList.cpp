/*
 * Keeps the list of files to encode: it adds files and folders, takes drops, removes and moves
 * entries, saves and opens list files, and marks entries with what became of them. The entries
 * live in the ListView base, while `added` maps a path to the folder it came in with, and `marks`
 * maps an index to a mark and a note. Methods that change the entries end in SelectionChanged,
 * which updates the buttons and emits Changed. Marks count only as long as the entries' generation
 * is the one they were made for, so they have to be set after the entries have changed.
 */
#include "FilesList.h"

#include "Alert.h"
#include "FilePanel.h"
#include "Tarnwick.h"
#include "core/ListFile.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "core/ShownText.h"
#include "core/SoundFiles.h"
#include "platform/PathEncoding.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

namespace {

// A null button is passed over, so KeepInStep can be given null for a button that does not exist.
void SetEnabled(QPushButton* button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}

// One local file among the URLs is enough; dropEvent skips the others one by one.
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

// Shared by drag enter, drag move and drop, so that all three decide alike. The action is set
// explicitly instead of accepting the proposed one, which could be a move.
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
    // In a scroll area the viewport lies under the pointer, so it has to accept drops as well.
    viewport()->setAcceptDrops(true);
}

FilesList::~FilesList() = default;

// An index outside the list gives an empty string.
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

// An index equal to the count is valid and adds at the end: with three entries, 0 to 3 are
// accepted. For any other index nothing changes and no signal is sent.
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

// Returns how many files of a folder were left out; a single file gives 0 and is added even if it
// is listed already. Files from a folder are checked against the list and against each other.
int FilesList::AddFileOrFolder(const std::string& path)
{
    std::error_code error;
    // With the error code given, a path that cannot be examined counts as no directory instead of
    // throwing, and is added as a file.
    if (!std::filesystem::is_directory(path, error)) {
        // The file now comes in on its own, so a folder noted for the same path earlier no longer
        // applies.
        if (!added.empty())
            added.erase(path);
        AddFile(path);
        return 0;
    }
    // `files` and `found` run in parallel: found[i] is the traversed form of files[i]. Entries,
    // comparisons and the keys of `added` use the traversed form, while AddedFolderOf gets the
    // path as the folder search returned it.
    const std::vector<std::string> files = SoundFilesIn(path);
    std::vector<std::string> found;
    found.reserve(files.size());
    bool anyMp3 = false;
    for (const std::string& file : files) {
        found.push_back(TraversedPath(file));
        anyMp3 = anyMp3 || IsMp3Name(found.back());
    }
    // Left out: what is listed already, and the MP3s an earlier run made beside the other files
    // added here, which this run would make again.
    std::unordered_set<std::string> leaveOut(Entries().Paths().begin(), Entries().Paths().end());
    // The output names are needed only if the folder holds an MP3 that could match one. With
    // a.wav, a.mp3 and b.mp3 in it, a.mp3 is put into the set and later left out, while b.mp3 is
    // added.
    if (anyMp3) {
        for (const std::string& entry : found) {
            if (!IsMp3Name(entry))
                leaveOut.insert(std::filesystem::path(entry).replace_extension(".mp3").string());
        }
    }
    int leftOut = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        // insert() does the test and the noting in one step: it fails for a path already in the
        // set, and otherwise adds it, so a second occurrence in `found` is left out too.
        if (!leaveOut.insert(found[i]).second) {
            ++leftOut;
            continue;
        }
        // Kept in folders in the output, the folder's files go below the folder's own name.
        added[found[i]] = AddedFolderOf(path, files[i]);
        AddFile(found[i]);
    }
    return leftOut;
}

// The first selected index is read before the removal, which takes the selection away. With
// entries 1 and 3 of five removed, three remain and index 1 is selected, formerly entry 2; with
// only the last removed, min() gives 3, the new last one.
void FilesList::RemoveFiles()
{
    const int first = Entries().FirstSelected();
    RemoveSelectedEntries();
    if (CountItems() == 0)
        SetEnabled(encodeButton, false);
    // The entry that took the first removed one's place is selected, so that Delete goes on
    // removing from there; after the last, the new last one.
    if (first >= 0 && CountItems() > 0) {
        const int next = std::min(first, CountItems() - 1);
        Select(next);
        SetCurrent(next);
        ScrollToItem(next);
    }
    SelectionChanged();
}

void FilesList::Clear()
{
    added.clear();
    ReplaceEntries({});
    SetEnabled(encodeButton, false);
    SelectionChanged();
}

int FilesList::CountSelected() const
{
    return Entries().CountSelected();
}

// Has to run after each change to the entries as well as to the selection, since moving down
// depends on the count too. Both move buttons need exactly one selected entry: of three, the first
// can only go down and the last only up.
void FilesList::SelectionChanged()
{
    const int single = Entries().SingleSelected();
    SetEnabled(removeButton, CountSelected() > 0);
    SetEnabled(moveUpButton, single > 0);
    SetEnabled(moveDownButton, single >= 0 && single < CountItems() - 1);
    emit Changed();
}

// Both ends are checked: with nothing selected, index -1 and step 1 would give the valid target 0.
// The buttons are updated even when nothing moved.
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

// Only stores the buttons; their state is first set by the next change to the list or its
// selection.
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

// Made on first use and then kept, as a child of the list. The chosen path arrives later as a
// message to the application object, so ShowOpen returns without a result; the save panel works
// the same way.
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

// Returns true only if the file was written; every other result has been reported in an alert by
// the time it returns false. `added` goes into the file too, so that Open can restore each entry's
// folder.
bool FilesList::Save(const std::string& path)
{
    switch (SaveListFile(platform, path, Entries().Paths(), added)) {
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
    // The save result does not say which entries were at fault, so they are looked up again from
    // the same paths. At most ten are named: with 13, ten names and "... and 3 more." are shown.
    const std::vector<size_t> unsavable = UnsavableEntries(Entries().Paths());
    QStringList names;
    for (size_t i = 0; i < unsavable.size() && i < kMaxNamed; ++i) {
        // A line break is shown as such, so that the alert says which entry it is; direction
        // characters are written out, as the list shows them.
        names << ShownText(FromPath(ItemAt(int(unsavable[i])))
                               .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
                               .replace(QChar(0), QStringLiteral("\\0")));
    }
    if (unsavable.size() > kMaxNamed)
        names << tr("... and %1 more.").arg(unsavable.size() - kMaxNamed);
    Alert::Go(QStringLiteral("SaveEntryError"),
              tr("Can't save the list: a list file cannot hold these entries (a path with a line break, or "
                 "one that is not absolute). The list file was left as it was.\n\n%1")
                  .arg(names.join(QLatin1Char('\n'))));
}

// Returns false after an alert if the file cannot be read. Otherwise it adds to the list or
// replaces it, as the setting says, and emits Changed before ListOpened, when entries and buttons
// are already up to date.
bool FilesList::Open(const std::string& path)
{
    // The whole file is read before the list changes, so a file that fails changes nothing.
    std::vector<std::string> read;
    AddedFolders folders;
    if (ReadListFile(path, &read, &folders) != 0) {
        Alert::Go(QStringLiteral("OpenOpenError"),
                  tr("Can't open input file. Please make sure you have access to the file."));
        return false;
    }
    // Each entry as it came into the list that was saved: with its folder, or on its own.
    if (settings.DontClearOnOpen()) {
        // Folders are noted per path, so what this file says also replaces what was known of an
        // entry already listed. The loop comes before AppendEntries, which is handed the contents
        // of `read`.
        for (const std::string& entry : read) {
            if (const auto found = folders.find(entry); found != folders.end())
                added[entry] = found->second;
            else if (!added.empty())
                added.erase(entry);
        }
        AppendEntries(std::move(read));
    } else {
        added = std::move(folders);
        ReplaceEntries(std::move(read));
    }
    // A list file without entries is no error; encoding is then possible only if the list already
    // held some.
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
        // Files found in a folder go through TraversedPath too, so the paths that AddFileOrFolder
        // compares have the same form.
        if (url.isLocalFile())
            AddFileOrFolder(TraversedPath(ToPath(url.toLocalFile())));
    }
}

// Replaces all earlier marks, also those of entries that are not in `failed`.
void FilesList::MarkFailures(const std::vector<std::pair<std::string, QString>>& failed)
{
    std::vector<EntryMark> given;
    for (const auto& [path, reason] : failed)
        given.push_back({path, Mark::Noted, reason});
    MarkEntries(given);
}

// Takes marks by path and stores them by index, so each entry with a given path is marked and
// paths not in the list are ignored. For a path given more than once, the highest mark in the
// enum's order and the first note that is not empty are kept.
void FilesList::MarkEntries(const std::vector<EntryMark>& given)
{
    marks.clear();
    std::unordered_map<std::string, std::pair<Mark, QString>> byPath;
    for (const EntryMark& entry : given) {
        auto& [mark, note] = byPath[entry.path];
        mark = std::max(mark, entry.mark);
        if (note.isEmpty())
            note = entry.note;
    }
    for (int i = 0; i < CountItems(); ++i) {
        const auto found = byPath.find(Entries().At(i));
        if (found != byPath.end() && found->second.first != Mark::None)
            marks[i] = found->second;
    }
    // Ties the indices to the present entries; once the generation moves on, MarkOf ignores them.
    markedGeneration = Entries().Generation();
    viewport()->update();
}

// An index may mean another entry after a change, so outdated marks read as None even though they
// are still stored.
FilesList::Mark FilesList::MarkOf(int index) const
{
    if (Entries().Generation() != markedGeneration)
        return Mark::None;
    const auto found = marks.find(index);
    return found == marks.end() ? Mark::None : found->second.first;
}

bool FilesList::IsMarked(int index) const
{
    return MarkOf(index) == Mark::Noted;
}

// Removes every entry with one of these paths by selecting them and calling RemoveFiles, so the
// user's own selection is lost. Marks of the remaining entries survive.
void FilesList::RemoveEntries(const std::vector<std::string>& paths)
{
    const std::unordered_set<std::string> going(paths.begin(), paths.end());
    std::vector<EntryMark> kept;
    // Indices shift on removal, so current marks are turned back into paths first and looked up
    // anew at the end. If a is removed from a, b, c, a mark on c goes from index 2 to 1. Outdated
    // marks are not carried over.
    if (Entries().Generation() == markedGeneration) {
        for (const auto& [index, mark] : marks)
            kept.push_back({Entries().At(index), mark.first, mark.second});
    }
    std::vector<char> flags(size_t(CountItems()), 0);
    for (int i = 0; i < CountItems(); ++i)
        flags[size_t(i)] = going.count(Entries().At(i)) > 0;
    SetSelection(flags);
    RemoveFiles();
    MarkEntries(kept);
}

bool FilesList::HasItemIcons() const
{
    return !marks.empty() && Entries().Generation() == markedGeneration;
}

QIcon FilesList::ItemIcon(int index) const
{
    switch (MarkOf(index)) {
    case Mark::Noted:
        return style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    case Mark::Encoded:
        return style()->standardIcon(QStyle::SP_DialogApplyButton, nullptr, this);
    case Mark::SourceGone:
        return style()->standardIcon(QStyle::SP_TrashIcon, nullptr, this);
    case Mark::None:
        break;
    }
    return {};
}

// Joins the mark's meaning and its note: an encoded entry with a note gives "Encoded", a line
// break and the note, without one just "Encoded". A Noted entry has no words of its own and gives
// the note alone.
QString FilesList::ItemNote(int index) const
{
    const Mark mark = MarkOf(index);
    if (mark == Mark::None)
        return {};
    // at() finds the index here, since MarkOf returned a mark other than None for it.
    const QString& note = marks.at(index).second;
    // The mark's meaning first, in words, for the tip and for screen readers.
    QString said;
    if (mark == Mark::Encoded)
        said = tr("Encoded");
    else if (mark == Mark::SourceGone)
        said = tr("Encoded; the file was deleted");
    if (said.isEmpty() || note.isEmpty())
        return said.isEmpty() ? note : said;
    return said + QLatin1Char('\n') + note;
}

bool FilesList::ItemDimmed(int index) const
{
    return MarkOf(index) == Mark::SourceGone;
}
