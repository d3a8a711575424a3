// What screen readers see of a ListView: a list whose children are its entries, as Qt's own item
// views show theirs. An entry's interface is made only when a tool asks for that entry, so a list
// of a hundred thousand entries costs no more than the few a reader looks at; the view's edits
// reach the cached ones through table-model change events, which is why the list also answers as
// a one-column table.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class ListView;

class ListViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListViewAccessible(ListView* list);
    ~ListViewAccessible() override;

    // Lets Qt give this interface to every ListView, subclasses included; later calls do nothing.
    static void Install();

    ListView* List() const;

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return AllSelected() ? 1 : 0; }
    int selectedRowCount() const override { return selectedCellCount(); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override { return column == 0 && AllSelected(); }
    bool isRowSelected(int row) const override;
    // Assistive tools pick entries apart: selecting a row adds it to the selection.
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    bool AllSelected() const;
    // The cache, emptied first when a tool connected or left since it was filled: the view's
    // events go nowhere while none listens, so entries may have changed unheard.
    QHash<int, QAccessible::Id>& Children() const;
    void DropChildren() const;

    // Entry index to the id of the interface made for it.
    mutable QHash<int, QAccessible::Id> children;
    mutable unsigned activationsSeen;
};
