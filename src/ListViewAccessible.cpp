/*
 * Gives Qt accessibility interfaces to list widgets and, on demand, to their single entries. Qt
 * calls the installed factory for a widget, and the resulting list interface makes an entry's
 * interface the first time `child` is asked for it, keeping its id in a cache keyed by row.
 * Entries hold no text or state, only a pointer to the list interface and a row number, and read
 * the view afresh at each call. So the cache key and the row inside the entry must stay equal: a
 * reported insertion shifts both, while other structural changes empty the cache. A change in the
 * number of tool activations empties it too, at its next use.
 */
#include "ListViewAccessible.h"

#include "ListView.h"
#include "core/ShownText.h"

#include <utility>

namespace {

// Counts assistive tools connecting and leaving, for the caches to notice.
unsigned activations = 0;

class ActivationWatch : public QAccessible::ActivationObserver {
public:
    // Counts both directions, so a tool leaving and another connecting between two uses of the
    // cache raises the count by two, where a plain on/off flag would look unchanged.
    void accessibilityActiveChanged(bool) override { ++activations; }
};

// One entry. Like Qt's item cells it has no QObject of its own: the cache keeps it by id, and the
// list's interface deletes it when the entries change under it or the list goes.
class EntryAccessible : public QAccessibleInterface,
                        public QAccessibleActionInterface,
                        public QAccessibleTableCellInterface {
public:
    EntryAccessible(ListViewAccessible* list, int index) : owner(list), row(index) {}

    const ListViewAccessible* Table() const { return owner; }
    int Row() const { return row; }
    void MoveTo(int index) { row = index; }

    // The owner is asked first, as the entry count can only be read while its widget exists. Rows
    // need no lower check: `child` admits none below 0 and `modelChange` only raises them.
    bool isValid() const override { return owner->isValid() && row < owner->List()->CountItems(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return owner->window(); }
    QAccessibleInterface* parent() const override { return owner; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text type) const override
    {
        if (!isValid())
            return {};
        if (type == QAccessible::Description)
            return owner->List()->ItemNote(row);
        if (type != QAccessible::Name)
            return {};
        // As the row shows it, direction and control characters written out.
        return ShownPath(owner->List()->Entries().At(row));
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const ListView* list = owner->List();
        const QRect frame = list->ItemFrame(row);
        // `ItemFrame` answers in the viewport's coordinates, so the viewport, not the list widget,
        // has to do the mapping to the screen.
        return {list->viewport()->mapToGlobal(frame.topLeft()), frame.size()};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const ListView* list = owner->List();
        state.selectable = true;
        state.focusable = true;
        state.selected = list->IsItemSelected(row);
        state.focused = list->hasFocus() && list->CurrentIndex() == row;
        state.disabled = !list->isEnabled();
        if (!list->isVisible() || !list->ItemFrame(row).intersects(list->viewport()->rect())) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    // The result is a bare void pointer, and each base class sits at its own address within the
    // object. Without the cast to the exact interface asked for, the caller would read the wrong
    // part of it.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Each action picks the entry as a click on it does.
    void doAction(const QString& name) override
    {
        if (!isValid() || !actionNames().contains(name))
            return;
        ListView* list = owner->List();
        if (name == setFocusAction())
            list->setFocus(Qt::OtherFocusReason);
        // Without `extend` the rest of the selection goes, whereas `selectRow` on the list adds to
        // it.
        list->Select(row);
        list->ScrollToItem(row);
    }

    bool isSelected() const override { return isValid() && owner->List()->IsItemSelected(row); }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return owner; }

private:
    ListViewAccessible* owner;
    int row;
};

// Qt tries a widget's own class name first and then those of its base classes, so comparing with
// this one name serves subclasses as well. Null lets Qt go on looking; a returned interface
// belongs to Qt.
QAccessibleInterface* CreateForListView(const QString& className, QObject* object)
{
    if (className != QLatin1StringView("ListView"))
        return nullptr;
    auto* list = qobject_cast<ListView*>(object);
    return list ? new ListViewAccessible(list) : nullptr;
}

} // namespace

void ListViewAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&CreateForListView);
        // Static because Qt keeps only the pointer, so the observer must outlive this call.
        static ActivationWatch watch;
        QAccessible::installActivationObserver(&watch);
        return true;
    }();
    (void)installed;
}

ListViewAccessible::ListViewAccessible(ListView* list)
    : QAccessibleWidget(list, QAccessible::List), activationsSeen(activations)
{
}

ListViewAccessible::~ListViewAccessible()
{
    // Entries point back to this object without owning it, so they have to go before it does.
    DropChildren();
}

ListView* ListViewAccessible::List() const
{
    return static_cast<ListView*>(widget());
}

QHash<int, QAccessible::Id>& ListViewAccessible::Children() const
{
    if (activationsSeen != activations) {
        // Noted before the cache is dropped, so that a call back into here during the deletions
        // does not start another round.
        activationsSeen = activations;
        DropChildren();
    }
    return children;
}

void ListViewAccessible::DropChildren() const
{
    // Taken out first: deleting an interface may call back into the cache.
    const QHash<int, QAccessible::Id> dropped = std::exchange(children, {});
    for (const QAccessible::Id id : dropped)
        QAccessible::deleteAccessibleInterface(id);
}

QAccessible::State ListViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Ctrl-clicks pick entries apart, Shift-clicks extend a range.
    state.multiSelectable = true;
    state.extSelectable = true;
    return state;
}

int ListViewAccessible::childCount() const
{
    return List()->CountItems();
}

// Indexes out of range give null, which `childAt` and `focusChild` rely on when the view answers
// -1.
QAccessibleInterface* ListViewAccessible::child(int index) const
{
    if (index < 0 || index >= List()->CountItems())
        return nullptr;
    QHash<int, QAccessible::Id>& cache = Children();
    if (const auto found = cache.constFind(index); found != cache.cend()) {
        // Qt may have deleted the interface behind a cached id; the lookup then gives null, and a
        // new one is made below whose id replaces the old.
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*found))
            return known;
    }
    auto* entry = new EntryAccessible(const_cast<ListViewAccessible*>(this), index);
    // Registering hands the interface to Qt, which deletes it by id; nothing here may delete the
    // pointer directly.
    cache.insert(index, QAccessible::registerAccessibleInterface(entry));
    return entry;
}

int ListViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* entry = dynamic_cast<const EntryAccessible*>(child);
    return entry && entry->Table() == this && entry->isValid() ? entry->Row() : -1;
}

QAccessibleInterface* ListViewAccessible::childAt(int x, int y) const
{
    const QWidget* viewport = List()->viewport();
    const QPoint point = viewport->mapFromGlobal(QPoint(x, y));
    // Points on the scroll bars or the frame belong to no entry.
    if (!viewport->rect().contains(point))
        return nullptr;
    return child(List()->IndexOf(point));
}

QAccessibleInterface* ListViewAccessible::focusChild() const
{
    if (!List()->hasFocus())
        return nullptr;
    if (QAccessibleInterface* entry = child(List()->CurrentIndex()))
        return entry;
    // With no current entry, as in an empty list, the list itself is reported as having the focus.
    return const_cast<ListViewAccessible*>(this);
}

void* ListViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* ListViewAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

bool ListViewAccessible::AllSelected() const
{
    const ListEntries& entries = List()->Entries();
    // In an empty list 0 selected of 0 would count as everything, hence the first test.
    return !entries.IsEmpty() && entries.CountSelected() == entries.Count();
}

int ListViewAccessible::selectedCellCount() const
{
    return List()->Entries().CountSelected();
}

// Makes an interface for each selected entry not yet cached, so it costs far more than
// `selectedRows` on a large selection.
QList<QAccessibleInterface*> ListViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        cells.append(child(row));
    return cells;
}

QList<int> ListViewAccessible::selectedColumns() const
{
    if (AllSelected())
        return {0};
    return {};
}

QList<int> ListViewAccessible::selectedRows() const
{
    const ListEntries& entries = List()->Entries();
    QList<int> rows;
    rows.reserve(entries.CountSelected());
    const std::vector<char>& flags = entries.Selection();
    // Stops once the last selected row is found: with only rows 2 and 5 selected, six flags are
    // read however long the list is. Rows come out in ascending order.
    for (size_t row = 0; row < flags.size() && rows.size() < entries.CountSelected(); ++row) {
        if (flags[row])
            rows.append(int(row));
    }
    return rows;
}

bool ListViewAccessible::isRowSelected(int row) const
{
    return List()->IsItemSelected(row);
}

bool ListViewAccessible::selectRow(int row)
{
    if (row < 0 || row >= List()->CountItems())
        return false;
    List()->Select(row, true);
    return true;
}

bool ListViewAccessible::selectColumn(int column)
{
    if (column != 0)
        return false;
    List()->SelectAll();
    return true;
}

bool ListViewAccessible::unselectRow(int row)
{
    if (row < 0 || row >= List()->CountItems())
        return false;
    List()->Deselect(row);
    return true;
}

bool ListViewAccessible::unselectColumn(int column)
{
    if (column != 0)
        return false;
    List()->DeselectAll();
    return true;
}

// Qt calls this when the view sends a table-model change event. Changed data needs no work, since
// entries read their text when asked.
void ListViewAccessible::modelChange(QAccessibleTableModelChangeEvent* event)
{
    QHash<int, QAccessible::Id>& cache = Children();
    if (cache.isEmpty() || event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
        return;
    const int first = event->firstRow();
    // Both ends are inclusive: rows 3 to 4 inserted make 2 added.
    const int added = event->lastRow() - first + 1;
    if (event->modelChangeType() != QAccessibleTableModelChangeEvent::RowsInserted || first < 0 ||
        added < 1) {
        // After a removal, a move or a new set of entries the interfaces may stand for other
        // entries than they did; they all go, and readers ask again for what they need.
        DropChildren();
        return;
    }
    // The entries from `first` on moved down; their interfaces move with them.
    QHash<int, QAccessible::Id> shifted;
    // A second table is filled because shifting keys in place could overwrite an entry not yet
    // moved. With rows 1, 3 and 5 cached and two rows inserted at 3, the keys become 1, 5 and 7;
    // in place, the old 3 could land on 5 first.
    shifted.reserve(cache.size());
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        int row = it.key();
        if (row >= first) {
            row += added;
            // An id whose interface is gone still moves with its key; `child` replaces it when
            // that row is next asked for.
            if (auto* entry = dynamic_cast<EntryAccessible*>(QAccessible::accessibleInterface(it.value())))
                entry->MoveTo(row);
        }
        shifted.insert(row, it.value());
    }
    cache = std::move(shifted);
}
