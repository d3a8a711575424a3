#include "ListView.h"

#include "ListViewAccessible.h"
#include "core/Paths.h"
#include "core/ShownText.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace {

// How often a held drag selection scrolls the list, as Qt's item views do.
constexpr int kDragScrollInterval = 50;

// Assistive tools hear of the focus, the selection and the entries as they change. Qt delivers
// nothing while no tool is connected, so the events are not even built then.
void TellFocus(ListView* list, int index)
{
    if (!QAccessible::isActive() || !list->hasFocus())
        return;
    QAccessibleEvent event(list, QAccessible::Focus);
    if (index >= 0)
        event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void TellSelection(ListView* list)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(list, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

// The entries' interfaces follow an insertion; after other edits they are made anew. (Table-model
// events rather than ObjectReorder, which newer Qt answers by visiting every child.)
void TellInserted(ListView* list, int first, int last)
{
    if (!QAccessible::isActive() || last < first)
        return;
    QAccessibleTableModelChangeEvent event(list, QAccessibleTableModelChangeEvent::RowsInserted);
    event.setFirstRow(first);
    event.setLastRow(last);
    event.setFirstColumn(0);
    event.setLastColumn(0);
    QAccessible::updateAccessibility(&event);
}

void TellReset(ListView* list)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTableModelChangeEvent event(list, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
    // The focused entry's interface went with the others.
    TellFocus(list, list->CurrentIndex());
}

} // namespace

ListView::ListView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::WheelFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    UpdateRowHeight();
    ListViewAccessible::Install();
}

bool ListView::HasItemIcons() const
{
    return false;
}

QIcon ListView::ItemIcon(int) const
{
    return {};
}

QString ListView::ItemNote(int) const
{
    return {};
}

bool ListView::ItemDimmed(int) const
{
    return false;
}

void ListView::SetSelection(const std::vector<char>& flags)
{
    Changed(entries.SetSelection(flags));
}

QString ListView::TextAt(int index) const
{
    return ShownPath(entries.At(index));
}

// Rows are drawn by the style as an item view's items, so the list looks like every other list.
QStyleOptionViewItem ListView::ItemOption() const
{
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.state &= ~QStyle::State_HasFocus;
    option.widget = this;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = Qt::ElideMiddle;
    option.showDecorationSelected =
        style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
    return option;
}

void ListView::UpdateRowHeight()
{
    QStyleOptionViewItem option = ItemOption();
    option.text = QStringLiteral("Xg");
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    rowHeight = std::max(size.height(), fontMetrics().height());
    // The list's own font writes these.
    measuredScripts.assign(QChar::ScriptCount, false);
    for (QChar::Script script : {QChar::Script_Inherited, QChar::Script_Common, QChar::Script_Latin})
        measuredScripts[script] = true;
    FitRowsTo(0, entries.Count() - 1);
    UpdateScrollRange();
}

void ListView::FitRowsTo(int first, int last)
{
    const int before = rowHeight;
    for (int index = first; index <= last; ++index) {
        const std::string& path = entries.At(index);
        if (std::all_of(path.begin(), path.end(), [](char c) { return uchar(c) < 0x80; }))
            continue;
        const QString text = TextAt(index);
        bool fresh = false;
        for (char32_t c : text.toUcs4()) {
            const QChar::Script script = QChar::script(c);
            if (!measuredScripts[script])
                fresh = measuredScripts[script] = true;
        }
        if (!fresh)
            continue;
        QStyleOptionViewItem option = ItemOption();
        option.text = text;
        rowHeight = std::max(
            rowHeight, style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height());
    }
    if (rowHeight != before)
        ScheduleScrollRange();
}

void ListView::ScheduleScrollRange()
{
    if (rangeScheduled)
        return;
    rangeScheduled = true;
    QMetaObject::invokeMethod(this, &ListView::UpdateScrollRange, Qt::QueuedConnection);
}

void ListView::UpdateScrollRange()
{
    rangeScheduled = false;
    QScrollBar* bar = verticalScrollBar();
    const int visible = viewport()->height();
    // Heights in pixels fit an int up to a hundred million entries; beyond, the end is clipped.
    const qint64 total = qint64(entries.Count()) * rowHeight;
    bar->setRange(0, int(std::clamp<qint64>(total - visible, 0, std::numeric_limits<int>::max())));
    bar->setSingleStep(rowHeight);
    bar->setPageStep(std::max(visible, rowHeight));
    viewport()->update();
}

QRect ListView::ItemFrame(int index) const
{
    if (index < 0 || index >= entries.Count())
        return {};
    const qint64 top = qint64(index) * rowHeight - verticalScrollBar()->value();
    return QRect(0, int(std::clamp<qint64>(top, -rowHeight, std::numeric_limits<int>::max() / 2)),
                 viewport()->width(), rowHeight);
}

int ListView::IndexOf(const QPoint& point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    const qint64 index = (qint64(point.y()) + verticalScrollBar()->value()) / rowHeight;
    return index < entries.Count() ? int(index) : -1;
}

void ListView::ScrollToItem(int index)
{
    if (index < 0 || index >= entries.Count())
        return;
    if (rangeScheduled)
        UpdateScrollRange();
    QScrollBar* bar = verticalScrollBar();
    const qint64 top = qint64(index) * rowHeight;
    if (top < bar->value())
        bar->setValue(int(top));
    else if (top + rowHeight > qint64(bar->value()) + viewport()->height())
        bar->setValue(int(top + rowHeight - viewport()->height()));
}

void ListView::Changed(bool changed)
{
    if (!changed)
        return;
    viewport()->update();
    TellSelection(this);
    SelectionChanged();
}

void ListView::SetCurrent(int index)
{
    if (index == current)
        return;
    current = index;
    viewport()->update();
    TellFocus(this, index);
}

void ListView::Select(int first, int last, bool extend)
{
    Changed(entries.Select(first, last, extend));
}

void ListView::Deselect(int index)
{
    Changed(entries.Deselect(index, index));
}

void ListView::DeselectAll()
{
    Changed(entries.DeselectAll());
}

void ListView::SelectAll()
{
    Changed(entries.SelectAll());
}

void ListView::InsertEntry(int index, std::string path)
{
    entries.Insert(index, std::move(path));
    FitRowsTo(index, index);
    if (current >= index)
        ++current;
    if (anchor >= index)
        ++anchor;
    ScheduleScrollRange();
    TellInserted(this, index, index);
}

void ListView::AppendEntry(std::string path)
{
    entries.Append(std::move(path));
    FitRowsTo(entries.Count() - 1, entries.Count() - 1);
    ScheduleScrollRange();
    TellInserted(this, entries.Count() - 1, entries.Count() - 1);
}

void ListView::AppendEntries(std::vector<std::string> paths)
{
    const int first = entries.Count();
    entries.Append(std::move(paths));
    FitRowsTo(first, entries.Count() - 1);
    UpdateScrollRange();
    TellInserted(this, first, entries.Count() - 1);
}

void ListView::ReplaceEntries(std::vector<std::string> paths)
{
    entries.Replace(std::move(paths));
    // Measured afresh: rows grown for the old entries' scripts need not stay grown.
    UpdateRowHeight();
    current = anchor = -1;
    pressed = false;
    dragBase.clear();
    UpdateScrollRange();
    TellReset(this);
}

int ListView::RemoveSelectedEntries()
{
    const int removed = entries.RemoveSelected();
    if (removed > 0) {
        // The focus stays about where it was; which entry it was on is gone or moved.
        current = std::min(current, entries.Count() - 1);
        anchor = current;
        pressed = false;
        dragBase.clear();
        UpdateScrollRange();
        TellReset(this);
    }
    return removed;
}

void ListView::MoveEntry(int from, int to)
{
    entries.Move(from, to);
    if (current == from)
        current = to;
    else if (from < to && current > from && current <= to)
        --current;
    else if (to < from && current >= to && current < from)
        ++current;
    anchor = current;
    viewport()->update();
    TellReset(this);
}

void ListView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (entries.IsEmpty()) {
        // An empty list shows that it has the focus around its whole area.
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = viewport()->rect();
            focus.backgroundColor = palette().color(QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
        return;
    }
    const QRect area = event->rect();
    const int offset = verticalScrollBar()->value();
    const int first = std::max(0, (area.top() + offset) / rowHeight);
    const int last = int(std::min<qint64>(entries.Count() - 1, (qint64(area.bottom()) + offset) / rowHeight));
    QStyleOptionViewItem option = ItemOption();
    const QStyle::State base = option.state;
    if (HasItemIcons()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = QSize(rowHeight - 2, rowHeight - 2);
    }
    const QStyleOptionViewItem::ViewItemFeatures features = option.features;
    const QPalette shown = option.palette;
    QPalette dimmed = shown;
    dimmed.setColor(QPalette::Text, shown.color(QPalette::Disabled, QPalette::Text));
    for (int index = first; index <= last; ++index) {
        option.rect = ItemFrame(index);
        option.text = TextAt(index);
        option.state = base;
        option.icon = ItemIcon(index);
        option.features = features;
        option.palette = ItemDimmed(index) ? dimmed : shown;
        if (entries.IsSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
    }
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void ListView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateRowHeight();
    else if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void ListView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus always shows on an entry, the first when none had it, without selecting it.
    if (current < 0 && !entries.IsEmpty())
        SetCurrent(0);
    viewport()->update();
}

void ListView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ListView::ExtendTo(int index)
{
    if (anchor < 0)
        anchor = index;
    if (dragBase.size() == size_t(entries.Count())) {
        // SetSelection and the range may each change nothing while together they do; asking
        // the buttons again costs little.
        entries.SetSelection(dragBase);
        if (dragValue)
            entries.Select(anchor, index, true);
        else
            entries.Deselect(anchor, index);
        Changed(true);
    } else {
        Select(anchor, index);
    }
    SetCurrent(index);
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int index = IndexOf(event->position().toPoint());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    dragBase.clear();
    if (index < 0) {
        // A click beside the entries lets go of them, as in a file manager.
        pressed = false;
        if (!control && !shift)
            DeselectAll();
        return;
    }
    pressed = true;
    if (shift) {
        if (control)
            dragBase = entries.Selection();
        dragValue = true;
        ExtendTo(index);
    } else if (control) {
        Changed(entries.Toggle(index));
        dragValue = entries.IsSelected(index);
        dragBase = entries.Selection();
        anchor = index;
        SetCurrent(index);
    } else {
        anchor = index;
        Select(index);
        SetCurrent(index);
    }
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click does nothing more than its two clicks.
    mousePressEvent(event);
}

void ListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed || !(event->buttons() & Qt::LeftButton) || entries.IsEmpty()) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    dragY = int(event->position().y());
    const bool outside = dragY < 0 || dragY >= viewport()->height();
    if (outside && !dragScroll.isActive())
        dragScroll.start(kDragScrollInterval, this);
    else if (!outside)
        dragScroll.stop();
    // Above or below the rows the drag goes on with the first or last entry, scrolling to it.
    const qint64 row = (qint64(dragY) + verticalScrollBar()->value()) / rowHeight;
    const int index = dragY < 0 ? std::max(0, current - 1) : int(std::min<qint64>(row, entries.Count() - 1));
    if (index != current) {
        ExtendTo(index);
        ScrollToItem(index);
    }
}

void ListView::DragScrollStep()
{
    if (!pressed || entries.IsEmpty()) {
        dragScroll.stop();
        return;
    }
    const int height = viewport()->height();
    const int beyond = dragY < 0 ? -dragY : dragY - height + 1;
    if (beyond <= 0) {
        dragScroll.stop();
        return;
    }
    const int step = 1 + beyond / std::max(1, rowHeight);
    const int index = std::clamp(dragY < 0 ? current - step : current + step, 0, entries.Count() - 1);
    if (index != current) {
        ExtendTo(index);
        ScrollToItem(index);
    }
}

bool ListView::KeyboardSearch(const QString& typed)
{
    if (typed.isEmpty() || !typed.front().isPrint())
        return false;
    if (!sinceTyped.isValid() || sinceTyped.elapsed() > QApplication::keyboardInputInterval())
        typedText.clear();
    sinceTyped.start();
    typedText += typed;
    const int count = entries.Count();
    // One key typed again steps through the names starting with it; a new search, or a step, starts
    // after the current entry, while a longer text may still be the current entry's.
    const bool sameKey = typedText.size() > 1 && typedText.count(typedText.front()) == typedText.size();
    const QString wanted = sameKey ? typedText.left(1) : typedText;
    const int start = current < 0 ? 0 : (typedText.size() == 1 || sameKey) ? current + 1 : current;
    for (int step = 0; step < count; ++step) {
        const int index = (start + step) % count;
        const std::string& path = entries.At(index);
        const size_t slash = path.rfind('/');
        const QString name = FromPath(slash == std::string::npos ? path : path.substr(slash + 1));
        if (name.startsWith(wanted, Qt::CaseInsensitive)) {
            anchor = index;
            Select(index);
            SetCurrent(index);
            ScrollToItem(index);
            break;
        }
    }
    return true;
}

void ListView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == dragScroll.timerId())
        DragScrollStep();
    else
        QAbstractScrollArea::timerEvent(event);
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = false;
        dragBase.clear();
        dragScroll.stop();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const int count = entries.Count();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int page = std::max(1, viewport()->height() / rowHeight);
    int index = current;
    switch (event->key()) {
    case Qt::Key_Up:
        index = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Down:
        index = current + 1;
        break;
    case Qt::Key_PageUp:
        index = current - page;
        break;
    case Qt::Key_PageDown:
        index = current + page;
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    case Qt::Key_End:
        index = count - 1;
        break;
    case Qt::Key_Space:
    case Qt::Key_Select:
        // Within typed text a space is part of the name looked for.
        if (event->key() == Qt::Key_Space && !control && !typedText.isEmpty() &&
            sinceTyped.elapsed() <= QApplication::keyboardInputInterval() && KeyboardSearch(event->text()))
            return;
        if (current >= 0) {
            if (control)
                Changed(entries.Toggle(current));
            else
                Select(current, true);
            anchor = current;
        }
        return;
    default:
        // Plain typing looks for a file name; with Ctrl, Alt or Meta a key is a command.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            KeyboardSearch(event->text()))
            return;
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (count == 0)
        return;
    index = std::clamp(index, 0, count - 1);
    if (shift) {
        dragBase.clear();
        ExtendTo(index);
    } else if (control) {
        // Ctrl moves the focus alone, for Ctrl+Space to pick entries apart.
        SetCurrent(index);
    } else {
        anchor = index;
        Select(index);
        SetCurrent(index);
    }
    ScrollToItem(index);
}

// A path too long for the screen would wrap into a block that hides the whole window and takes the
// click meant for a button under it. The tip is one line, shortened in the middle to fit the screen,
// and stays inside the list: below the row, or above it when there is no room below.
void ListView::ShowTip(int index, const QPoint& globalPos)
{
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    const int widest = (screen ? screen : this->screen())->availableGeometry().width() * 3 / 4;
    QString text = QFontMetrics(QToolTip::font()).elidedText(TextAt(index), Qt::ElideMiddle, widest);
    const QString note = ItemNote(index);
    if (!note.isEmpty())
        text += QLatin1Char('\n') + note;
    // Shown as it is, even when it looks like markup.
    if (Qt::mightBeRichText(text))
        text = Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
    QToolTip::showText(globalPos, text, viewport(), ItemFrame(index));

    // Qt places the tip below the pointer; its label is the one visible "QTipLabel".
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = widget;
    }
    if (!tip)
        return;
    const QRect area(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
    QRect frame = tip->frameGeometry();
    if (frame.bottom() > area.bottom()) {
        frame.moveBottom(viewport()->mapToGlobal(ItemFrame(index).topLeft()).y() - 1);
        if (frame.top() < area.top())
            frame.moveTop(area.top());
        tip->move(frame.topLeft());
    }
}

bool ListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Rows shorten long paths in the middle; the tip shows the path whole where it fits.
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = IndexOf(help->pos());
        if (index >= 0)
            ShowTip(index, help->globalPos());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ListView::scrollContentsBy(int, int dy)
{
    viewport()->scroll(0, dy);
}
