// A multiple-selection list of one-line entries, drawn straight from a ListEntries: only the rows
// in sight are painted and the selection is a flag per entry, so that opening, removing and
// scrolling cost the same for a list of a hundred thousand entries as for ten. Clicks, Ctrl- and
// Shift-clicks, drags and the arrow keys select as in the desktop's other lists.
#pragma once

#include "core/ListEntries.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QIcon>
#include <QStyleOptionViewItem>

#include <string>
#include <vector>

class ListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    int CountItems() const { return entries.Count(); }
    const ListEntries& Entries() const { return entries; }

    bool IsItemSelected(int index) const { return entries.IsSelected(index); }
    // Selects first..last (either order); without `extend`, everything else is deselected.
    void Select(int first, int last, bool extend = false);
    void Select(int index, bool extend = false) { Select(index, index, extend); }
    void Deselect(int index);
    void DeselectAll();
    void SelectAll();

    // The entry that has the keyboard focus; -1 in an empty list.
    int CurrentIndex() const { return current; }
    // Where an entry is drawn, and which entry a point falls on (-1 for none), in the viewport's
    // coordinates.
    QRect ItemFrame(int index) const;
    int IndexOf(const QPoint& point) const;
    void ScrollToItem(int index);

    // A mark drawn before an entry, and a note its tooltip adds below the path and screen readers
    // read as its description; none by default.
    // While any entry may have one, every row keeps the room for it, so the paths stay aligned.
    virtual bool HasItemIcons() const;
    virtual QIcon ItemIcon(int index) const;
    virtual QString ItemNote(int index) const;
    // An entry drawn greyed, for one whose file is gone.
    virtual bool ItemDimmed(int index) const;

protected:
    // The row the keyboard is on, told to screen readers as the focus.
    void SetCurrent(int index);
    // Called after each change of the selection made by the user or through the calls above;
    // the editing operations below leave calling it to the caller.
    virtual void SelectionChanged() {}

    void InsertEntry(int index, std::string path);
    void AppendEntry(std::string path);
    void AppendEntries(std::vector<std::string> paths);
    void ReplaceEntries(std::vector<std::string> paths);
    int RemoveSelectedEntries();
    // Puts the selection flags (one per entry) in place, as the user's own selection.
    void SetSelection(const std::vector<char>& flags);
    void MoveEntry(int from, int to);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QString TextAt(int index) const;
    QStyleOptionViewItem ItemOption() const;
    void UpdateRowHeight();
    // Rows are as tall as the tallest line among the entries' scripts: a fallback font (one for CJK,
    // say) can have a taller line than the list's own font, and a row cut to that font's height
    // clips what the style draws below the baseline, underscores first. Each script is measured
    // once, from the first entry that uses it; plain ASCII entries cost one look at their bytes.
    void FitRowsTo(int first, int last);
    // The whole path of a row, as a tip at `globalPos`.
    void ShowTip(int index, const QPoint& globalPos);
    void UpdateScrollRange();
    // Additions come one by one in long runs; the scroll bar follows them once per turn of the
    // event loop.
    void ScheduleScrollRange();
    // Repaints and tells SelectionChanged when `changed`.
    void Changed(bool changed);
    // Selects from the anchor to `index` as a Shift-click or a drag does, over what was selected
    // when the drag began if it began with Ctrl.
    void ExtendTo(int index);
    // While a drag selection is held above or below the rows, the list scrolls on a timer, faster
    // the farther the pointer is from the edge, extending the selection as it goes.
    void DragScrollStep();
    // Typed text selects the next entry whose file name starts with it, as Qt's item views do: keys
    // typed in quick succession add to the text, one key typed again steps to the next match.
    bool KeyboardSearch(const QString& typed);

    ListEntries entries;
    int rowHeight = 1;
    std::vector<bool> measuredScripts;
    int current = -1;
    int anchor = -1;
    bool pressed = false;
    bool rangeScheduled = false;
    // A Ctrl-drag sets every entry it passes to what the pressed entry became, over this.
    std::vector<char> dragBase;
    bool dragValue = true;
    QBasicTimer dragScroll;
    int dragY = 0; // the pointer's height in the viewport, last seen
    QString typedText;
    QElapsedTimer sinceTyped;
};
