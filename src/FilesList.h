// The list of files to encode, in encoding order: a multiple-selection view over the entries'
// paths, which keeps the Encode!, Remove and Move buttons in step, takes dropped files, and reads
// and writes list files.
#pragma once

#include "ListView.h"
#include "core/OutputLayout.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class FilePanel;
class Platform;
class QPushButton;
class SettingsStore;

class FilesList : public ListView {
    Q_OBJECT
public:
    FilesList(const QRect& frame, SettingsStore& settings, Platform& platform, QWidget* parent = nullptr);
    ~FilesList() override;

    // Appends `path` and refreshes the buttons.
    void AddFile(const std::string& path);
    // AddFile, or for a folder, AddFile of each sound file in it and below it, in name order,
    // leaving out those already listed and the MP3s other files added with them would make beside
    // themselves; answers how many it left out.
    int AddFileOrFolder(const std::string& path);
    // Appends, or inserts before `index`; every addition enables Encode!. An index outside
    // 0..CountItems() adds nothing and answers false.
    bool AddItem(const std::string& path);
    bool AddItem(const std::string& path, int index);
    // Takes out the selected entries; Encode! goes off when none is left.
    void RemoveFiles();
    void Clear();
    // Move the one selected entry by one place, its selection with it.
    void MoveUp();
    void MoveDown();

    int CountSelected() const;
    // The button rules: Remove while something is selected, Move up / Move down while exactly one
    // entry is selected that is not the first / the last.
    void SelectionChanged() override;

    void ShowOpen();
    void ShowSave();
    // The two panels, each made on its first request and kept for the next.
    FilePanel* OpenPanel();
    FilePanel* SavePanel();
    // Writes the entries to a list file, replacing it atomically; failures are alerts, and a list
    // with an entry the format cannot hold is refused, naming it. Answers whether it was saved.
    bool Save(const std::string& path);
    // Reads a list file and puts its entries into the list (after emptying it, unless the
    // "don't clear on open" setting is on), each with the folder it came in with when it was saved;
    // the list stays as it was when the file cannot be read. Answers whether it was read.
    bool Open(const std::string& path);

    std::string ItemAt(int index) const;
    // The entries that came in with a folder, and where they sit below its parent.
    const AddedFolders& Added() const { return added; }

    // What the last run made of an entry, as its mark shows.
    // In the order one mark of a path outweighs another.
    enum class Mark { None, Encoded, Noted, SourceGone };
    struct EntryMark {
        std::string path;
        Mark mark = Mark::None;
        QString note; // the reason a file failed, or what an encoded file's encoder said
    };
    // Marks the entries of the last run until the list changes. A path given twice shows the
    // weightier mark with the note given.
    void MarkFailures(const std::vector<std::pair<std::string, QString>>& failed);
    void MarkEntries(const std::vector<EntryMark>& marks);
    // A failure or a note.
    bool IsMarked(int index) const;
    Mark MarkOf(int index) const;
    // Takes the entries of these paths out of the list; the others keep their marks.
    void RemoveEntries(const std::vector<std::string>& paths);
    bool HasItemIcons() const override;
    QIcon ItemIcon(int index) const override;
    QString ItemNote(int index) const override;
    bool ItemDimmed(int index) const override;

    // The buttons the list keeps in step; none until they are given.
    void KeepInStep(QPushButton* encode, QPushButton* remove, QPushButton* moveUp, QPushButton* moveDown);

signals:
    // A list file was read into the list.
    void ListOpened();
    // After every change to the entries or the selection.
    void Changed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void MoveSelected(int step);
    // Names the entries a list file cannot hold.
    void ReportUnsavable() const;

    SettingsStore& settings;
    Platform& platform;
    // Null until first asked for.
    FilePanel* savePanel = nullptr;
    FilePanel* openPanel = nullptr;
    QPushButton* encodeButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* moveUpButton = nullptr;
    QPushButton* moveDownButton = nullptr;
    // Entry index to its mark, while the list is as it was.
    std::unordered_map<int, std::pair<Mark, QString>> marks;
    unsigned long markedGeneration = 0;
    AddedFolders added;
};
