// The Files list as a document: the list file it was opened from or saved to, whether its entries
// changed since, the title that says so, and the question before unsaved entries would be lost.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class FilesList;
class QMenu;
class SettingsStore;

class ListDocument : public QObject {
    Q_OBJECT
public:
    ListDocument(FilesList& list, SettingsStore& settings, QObject* parent = nullptr);

    // The list file the entries belong to; empty while there is none.
    const std::string& File() const { return file; }
    // Whether the entries changed since they were opened, saved or emptied by New.
    bool IsModified() const;
    // "Tarnwick 1.2 – album.twl", with " *" while it has unsaved changes; "Tarnwick 1.2 – Untitled *"
    // for entries in no file yet; the program's name and version alone for an empty list.
    QString Title() const;

    // Whether something that drops the entries may go on. Yes at once when the list is empty or
    // has no unsaved changes, or the user answers "Discard", or "Save" and the save succeeds. No
    // when they answer "Cancel", or when the list has no file yet: the save panel then asks for a
    // name, and `then` runs once the list is saved under it.
    bool MayDropEntries(std::function<void()> then);

    // The List menu's commands and the panels' results.
    void New();
    // Opens a list file (chosen, recent or handed over); asks first when it would replace entries.
    void Open(const std::string& path);
    // Saves to the list's own file; asks for a name when it has none.
    void Save();
    void SaveAs();
    void SaveChosen(const std::string& path);

    // Fills `menu` with the recent lists that still exist, each posting MSG_OPEN_LIST_CHOSEN to
    // `target`; disables it when there are none.
    static void FillRecentMenu(QMenu* menu, QObject* target);

signals:
    void TitleChanged(const QString& title);

private:
    void ListChanged();
    void MarkSaved(const std::string& path);
    bool SaveTo(const std::string& path);
    void ShowSavePanel(std::function<void()> then);

    FilesList& list;
    SettingsStore& settings;
    std::string file;
    unsigned long savedGeneration = 0;
    QString shownTitle;
    bool asking = false;
    bool panelWatched = false;
    // What waits for the save panel's name, from MayDropEntries.
    std::function<void()> afterSave;
};
