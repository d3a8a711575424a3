#include "ListDocument.h"

#include "Alert.h"
#include "FilePanel.h"
#include "FilesList.h"
#include "Message.h"
#include "Tarnwick.h"
#include "core/Paths.h"
#include "core/SettingsStore.h"
#include "core/ShownText.h"
#include "core/UserState.h"

#include <QFontMetrics>
#include <QMenu>

#include <filesystem>

namespace {

// As the list shows names: direction characters written out, so that no name reorders the title.
QString FileName(const std::string& path)
{
    return ShownPath(std::filesystem::path(path).filename().string());
}

} // namespace

ListDocument::ListDocument(FilesList& filesList, SettingsStore& store, QObject* parent)
    : QObject(parent), list(filesList), settings(store)
{
    savedGeneration = list.Entries().Generation();
    shownTitle = Title();
    connect(&list, &FilesList::Changed, this, &ListDocument::ListChanged);
}

bool ListDocument::IsModified() const
{
    return list.Entries().Generation() != savedGeneration;
}

QString ListDocument::Title() const
{
    QString title = QString::fromLatin1(APP_TITLE);
    // Entries not yet in any file are unsaved too.
    const bool untitled = file.empty();
    if (untitled && (list.CountItems() == 0 || !IsModified()))
        return title;
    title += QStringLiteral(" \u2013 ") + (untitled ? tr("Untitled") : FileName(file));
    if (IsModified())
        title += QStringLiteral(" *");
    return title;
}

void ListDocument::ListChanged()
{
    // Called after every addition: only a change of the title is worth telling.
    QString title = Title();
    if (title != shownTitle) {
        shownTitle = std::move(title);
        emit TitleChanged(shownTitle);
    }
}

void ListDocument::MarkSaved(const std::string& path)
{
    file = path;
    savedGeneration = list.Entries().Generation();
    shownTitle = Title();
    emit TitleChanged(shownTitle);
}

bool ListDocument::MayDropEntries(std::function<void()> then)
{
    if (list.CountItems() == 0 || !IsModified())
        return true;
    // One question at a time: a second quit request while it is open waits for its answer.
    if (asking)
        return false;
    const QString text = file.empty()
                             ? tr("This list has not been saved. Save it first?")
                             : tr("The list “%1” has unsaved changes. Save them first?").arg(FileName(file));
    asking = true;
    const int answer = Alert::Go(QStringLiteral("SaveChanges"), text,
                                 {tr("Save"), tr("Discard"), tr("Cancel")}, Alert::Info);
    asking = false;
    switch (answer) {
    case 0:
        if (!file.empty())
            return SaveTo(file);
        // The save panel answers later through SaveChosen, so the caller must stop now; `then`
        // starts it over.
        ShowSavePanel(std::move(then));
        return false;
    case 1:
        return true;
    default:
        return false;
    }
}

void ListDocument::New()
{
    if (!MayDropEntries([this] { New(); }))
        return;
    // Clearing comes first, so that the generation noted by MarkSaved already includes it.
    list.Clear();
    MarkSaved({});
}

void ListDocument::Open(const std::string& path)
{
    // With "don't clear on open" the list's entries stay, and the opened ones join them.
    const bool replaces = !settings.DontClearOnOpen() || list.CountItems() == 0;
    // The path is captured by value because the retry can run long after this call has returned.
    if (replaces && !MayDropEntries([this, path] { Open(path); }))
        return;
    if (!list.Open(path))
        return;
    // Entries that joined others leave the file and saved generation as they were, so the mixed
    // list counts as changed.
    if (replaces)
        MarkSaved(path);
    NoteRecentList(path);
}

void ListDocument::Save()
{
    if (file.empty())
        SaveAs();
    else
        SaveTo(file);
}

void ListDocument::SaveAs()
{
    ShowSavePanel(nullptr);
}

void ListDocument::ShowSavePanel(std::function<void()> then)
{
    // Overwrites any action still waiting; SaveAs passes null, so its save triggers nothing
    // further.
    afterSave = std::move(then);
    FilePanel* panel = list.SavePanel();
    if (!panelWatched) {
        // Closed without a name: whatever waited for the save does not happen.
        connect(panel, &QDialog::rejected, this, [this] { afterSave = nullptr; });
        panelWatched = true;
    }
    list.ShowSave();
}

void ListDocument::SaveChosen(const std::string& path)
{
    // Emptied before running, since the action may park a new one; a failed save drops it.
    const std::function<void()> then = std::exchange(afterSave, nullptr);
    if (SaveTo(path) && then)
        then();
}

bool ListDocument::SaveTo(const std::string& path)
{
    if (!list.Save(path))
        return false;
    MarkSaved(path);
    NoteRecentList(path);
    return true;
}

void ListDocument::FillRecentMenu(QMenu* menu, QObject* target)
{
    menu->clear();
    const std::vector<std::string> recent = ExistingRecentLists();
    const QFontMetrics metrics(menu->font());
    int number = 0;
    for (const std::string& path : recent) {
        // The number is the item's key; the path, shortened in its middle, says which list it is.
        const QString shown =
            metrics.elidedText(ShownPath(path), Qt::ElideMiddle, metrics.averageCharWidth() * 60);
        const QString label = QStringLiteral("&%1 ").arg(++number) +
                              QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu->addAction(label);
        connect(item, &QAction::triggered, target, [target, path] {
            Message chosen(MSG_OPEN_LIST_CHOSEN);
            chosen.refs = {path};
            PostMessage(target, std::move(chosen));
        });
    }
    menu->setEnabled(!recent.empty());
}
