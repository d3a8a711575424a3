// The list view under real mouse and key events on the offscreen platform: what each gesture
// selects, that the buttons follow, and that rows are drawn where the view says they are.
#include "ListFixture.h"
#include "core/ListFile.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>
#include <set>

#include <string>
#include <vector>

namespace {

class ShownList : public ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QPoint At(int row) const { return list->ItemFrame(row).center(); }
};

using ListGestures = ShownList;

TEST_F(ListGestures, SelectAsTheDesktopsListsDo)
{
    constexpr Qt::KeyboardModifiers None{}, Ctrl = Qt::ControlModifier, Shift = Qt::ShiftModifier;
    enum Kind { Click, DoubleClick, ClickBelow, Drag, Key };
    struct Step {
        Kind kind;
        int row; // the row clicked or dragged to; the key for Key
        Qt::KeyboardModifiers modifiers = {};
        int from = -1; // where a drag starts
    };
    const struct {
        int line;
        std::vector<Step> steps;
        std::vector<int> selected;
        int current;
    } cases[] = {
        {__LINE__, {{Click, 2}}, {2}, 2},
        {__LINE__, {{Click, 2}, {Click, 4}}, {4}, 4},
        {__LINE__, {{Click, 1}, {Click, 3, Shift}}, {1, 2, 3}, 3},
        {__LINE__, {{Click, 3}, {Click, 1, Shift}}, {1, 2, 3}, 1},
        {__LINE__, {{Click, 1}, {Click, 3, Ctrl}}, {1, 3}, 3},
        {__LINE__, {{Click, 1}, {Click, 3, Ctrl}, {Click, 1, Ctrl}}, {3}, 1},
        {__LINE__, {{Click, 1}, {Click, 3, Ctrl}, {Click, 5, Ctrl | Shift}}, {1, 3, 4, 5}, 5},
        {__LINE__, {{Click, 1}, {Click, 3, Shift}, {Click, 2, Shift}}, {1, 2}, 2},
        {__LINE__, {{Click, 2}, {ClickBelow, 0}}, {}, 2},
        {__LINE__, {{Click, 2}, {ClickBelow, 0, Ctrl}}, {2}, 2},
        {__LINE__, {{DoubleClick, 4}}, {4}, 4},
        {__LINE__, {{Drag, 4, None, 1}}, {1, 2, 3, 4}, 4},
        {__LINE__, {{Drag, 0, None, 2}}, {0, 1, 2}, 0},
        {__LINE__, {{Click, 0}, {Drag, 3, Ctrl, 2}}, {0, 2, 3}, 3},
        // A Ctrl-drag that starts on a selected entry deselects what it passes.
        {__LINE__, {{Click, 1}, {Click, 4, Shift}, {Drag, 3, Ctrl, 2}}, {1, 4}, 3},
        {__LINE__, {{Click, 1}, {Key, Qt::Key_Down}}, {2}, 2},
        {__LINE__, {{Key, Qt::Key_Down}}, {0}, 0},
        {__LINE__, {{Click, 1}, {Key, Qt::Key_Down, Shift}, {Key, Qt::Key_Down, Shift}}, {1, 2, 3}, 3},
        {__LINE__, {{Click, 3}, {Key, Qt::Key_Up, Shift}, {Key, Qt::Key_Up, Shift}}, {1, 2, 3}, 1},
        {__LINE__,
         {{Click, 1}, {Key, Qt::Key_Down, Ctrl}, {Key, Qt::Key_Down, Ctrl}, {Key, Qt::Key_Space, Ctrl}},
         {1, 3},
         3},
        {__LINE__, {{Click, 1}, {Key, Qt::Key_Space, Ctrl}}, {}, 1},
        {__LINE__, {{Click, 2}, {Key, Qt::Key_Home}}, {0}, 0},
        {__LINE__, {{Click, 2}, {Key, Qt::Key_End, Shift}}, {2, 3, 4, 5}, 5},
        {__LINE__, {{Click, 5}, {Key, Qt::Key_Down}}, {5}, 5},
        {__LINE__, {{Click, 2}, {Key, Qt::Key_A, Ctrl}}, {0, 1, 2, 3, 4, 5}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FillNumbered(6);
        QWidget* surface = list->viewport();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Click:
                QTest::mouseClick(surface, Qt::LeftButton, step.modifiers, At(step.row));
                break;
            case DoubleClick:
                QTest::mouseDClick(surface, Qt::LeftButton, step.modifiers, At(step.row));
                break;
            case ClickBelow:
                QTest::mouseClick(surface, Qt::LeftButton, step.modifiers,
                                  QPoint(10, list->ItemFrame(5).bottom() + 5));
                break;
            case Drag:
                QTest::mousePress(surface, Qt::LeftButton, step.modifiers, At(step.from));
                QTest::mouseMove(surface, At((step.from + step.row) / 2));
                QTest::mouseMove(surface, At(step.row));
                QTest::mouseRelease(surface, Qt::LeftButton, step.modifiers, At(step.row));
                break;
            case Key:
                QTest::keyClick(list, Qt::Key(step.row), step.modifiers);
                break;
            }
        }
        EXPECT_EQ(SelectedRows(), c.selected);
        EXPECT_EQ(list->CurrentIndex(), c.current);
        // The buttons hear of every change the gestures make.
        EXPECT_EQ(RemoveButton()->isEnabled(), !c.selected.empty());
        EXPECT_EQ(MoveUpButton()->isEnabled(), c.selected.size() == 1 && c.selected[0] > 0);
        EXPECT_EQ(MoveDownButton()->isEnabled(), c.selected.size() == 1 && c.selected[0] < 5);
    }
}

TEST_F(ShownList, DrawsEachRowWhereItSaysAndScrollsToAnyEntry)
{
    FillNumbered(1000);
    list->Select(1);
    list->setFocus();
    Process();
    const QImage image = list->viewport()->grab().toImage();
    auto colourIn = [&image](const QRect& frame) {
        return image.pixelColor(frame.right() - 2, frame.center().y());
    };
    EXPECT_EQ(colourIn(list->ItemFrame(1)), list->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colourIn(list->ItemFrame(2)), list->palette().color(QPalette::Active, QPalette::Base));
    EXPECT_EQ(list->IndexOf(At(2)), 2);

    // The last entry can be brought into sight and clicked; past it there is none.
    list->ScrollToItem(999);
    Process();
    const QRect last = list->ItemFrame(999);
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << last.y();
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    EXPECT_EQ(list->IndexOf(QPoint(5, last.bottom() + 1)), -1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_EQ(SelectedRows(), std::vector<int>{999});

    // Taking entries away shortens the scroll range at once.
    list->Select(100, 999);
    list->RemoveFiles();
    EXPECT_EQ(list->CountItems(), 100);
    EXPECT_EQ(list->verticalScrollBar()->maximum(),
              std::max(0, 100 * list->ItemFrame(0).height() - list->viewport()->height()));
    EXPECT_EQ(list->CurrentIndex(), 99);
}

TEST_F(ShownList, MovesAndInsertionsKeepTheFocusOnItsEntry)
{
    FillNumbered(4);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, At(2));
    EXPECT_TRUE(list->AddItem("/m/new", 0));
    EXPECT_EQ(list->CurrentIndex(), 3);
    EXPECT_EQ(SelectedRows(), std::vector<int>{3});
    list->MoveUp();
    EXPECT_EQ(list->CurrentIndex(), 2);
    EXPECT_EQ(list->ItemAt(2), "/m/2");
    // Shift+Down extends from the moved entry, not from where it was clicked.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 3}));
}

TEST_F(ShownList, EveryRowHoldsTheWholeLineOfItsTextInAnyScript)
{
    // Fallback fonts (Noto Sans CJK, for one) have taller lines than the list's own font; a row cut
    // to the list font's height loses what is drawn below the baseline, underscores first.
    auto lineHeight = [this](const std::string& path) {
        QTextLayout layout(QString::fromStdString(path), list->font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        return int(std::ceil(line.height()));
    };
    Fill({"/music/plain_name_01.wav"});
    const int latin = list->ItemFrame(0).height();
    ASSERT_GE(latin, lineHeight("/music/plain_name_01.wav"));
    const char* const paths[] = {
        "/music/\u4e2d\u6587_\u6b4c\u66f2_01.wav",              // Han
        "/music/\u65e5\u672c\u8a9e_\u30c6\u30b9\u30c8_y.wav",   // Kana
        "/music/\ud55c\uad6d\uc5b4_\ub178\ub798.wav",           // Hangul
        "/music/\u0639\u0631\u0628\u064a_song.wav",             // Arabic
        "/music/\u0939\u093f\u0928\u094d\u0926\u0940_gana.wav", // Devanagari
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        // Added one by one, and read from a list in one go.
        Fill({"/music/plain_name_01.wav"});
        list->AddFile(path);
        Process();
        EXPECT_GE(list->ItemFrame(1).height(), lineHeight(path));
        Fill({});
        const std::string saved = dir + "/one.twl";
        ASSERT_EQ(SaveListFile(ThePlatform(), saved, {path}), ListSaveResult::Saved);
        list->Open(saved);
        Process();
        EXPECT_GE(list->ItemFrame(0).height(), lineHeight(path));
    }
    // A list of plain names, opened or built anew, has rows as before.
    Fill({"/music/plain_name_01.wav"});
    EXPECT_EQ(list->ItemFrame(0).height(), latin);
}

TEST_F(ShownList, ATipShowsTheWholePathWithinTheList)
{
    const std::string longPath = "/music/" + std::string(3000, 'x') + "/end.wav";
    const std::string markup = "/music/<b>loud</b>.wav";
    FillNumbered(30);
    list->AddFile(longPath);
    list->AddFile(markup);
    Process();
    auto tipAt = [this](int row) -> QLabel* {
        list->ScrollToItem(row);
        const QPoint at = list->ItemFrame(row).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible())
                return qobject_cast<QLabel*>(widget);
        }
        return nullptr;
    };
    const QRect area(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
    const int line = QFontMetrics(QToolTip::font()).height();

    // The long path is the last row but one, at the list's bottom edge: the tip goes above it.
    QLabel* tip = tipAt(30);
    ASSERT_NE(tip, nullptr);
    EXPECT_LT(tip->height(), 3 * line);
    // Between the list's top and bottom, so that it covers nothing below the list.
    EXPECT_GE(tip->frameGeometry().top(), area.top());
    EXPECT_LE(tip->frameGeometry().bottom(), area.bottom());
    EXPECT_TRUE(tip->text().startsWith(QStringLiteral("/music/xxx")));
    EXPECT_TRUE(tip->text().endsWith(QStringLiteral("xxx/end.wav")));

    // A name that looks like markup is shown as it is.
    tip = tipAt(31);
    ASSERT_NE(tip, nullptr);
    QTextDocument shown;
    shown.setHtml(tip->text());
    EXPECT_EQ(shown.toPlainText().toStdString(), markup);

    // A short path at the top keeps Qt's place below the pointer, inside the list.
    tip = tipAt(0);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), QStringLiteral("/m/0"));
    EXPECT_GT(tip->y(), list->viewport()->mapToGlobal(list->ItemFrame(0).topLeft()).y());
    QToolTip::hideText();
}

TEST_F(ShownList, AHeldDragSelectionScrollsOnItsOwn)
{
    FillNumbered(300);
    // The timers whose events reach the list while the drag is held.
    class TimerLog : public QObject {
    public:
        std::set<int> fired;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer)
                fired.insert(static_cast<QTimerEvent*>(event)->timerId());
            return false;
        }
    } timers;
    list->installEventFilter(&timers);
    QScrollBar* bar = list->verticalScrollBar();
    list->ScrollToItem(150);
    QWidget* surface = list->viewport();
    const int top = list->IndexOf(QPoint(5, 0));
    QTest::mousePress(surface, Qt::LeftButton, {}, list->ItemFrame(top + 2).center());
    const int pressedAt = list->CurrentIndex();

    // Held still below the rows: the list goes on scrolling and selecting without another move.
    QTest::mouseMove(surface, QPoint(5, surface->height() + 3 * list->ItemFrame(0).height()));
    const int afterMove = list->CurrentIndex();
    const int value = bar->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->CurrentIndex() > afterMove + 5; }, 60000));
    EXPECT_GT(bar->value(), value);
    EXPECT_TRUE(list->IsItemSelected(pressedAt) && list->IsItemSelected(list->CurrentIndex()));

    // And above them, back up past where it started.
    QTest::mouseMove(surface, QPoint(5, -10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->CurrentIndex() < pressedAt - 5; }, 60000));
    EXPECT_FALSE(list->IsItemSelected(pressedAt + 1));
    EXPECT_TRUE(list->IsItemSelected(pressedAt - 1));

    // Let go, it stops: no timer that moved it is left.
    QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(5, -10));
    const int released = list->CurrentIndex();
    ASSERT_FALSE(timers.fired.empty());
    for (const QAbstractEventDispatcher::TimerInfo& timer :
         QAbstractEventDispatcher::instance()->registeredTimers(list))
        EXPECT_EQ(timers.fired.count(timer.timerId), 0u) << "a timer of the drag runs on";
    DeliverPostedEvents();
    EXPECT_EQ(list->CurrentIndex(), released);
    list->removeEventFilter(&timers);
}

TEST_F(ShownList, TypingSelectsTheNextEntryWhoseFileNameStartsWithIt)
{
    const int interval = QApplication::keyboardInputInterval();
    const std::vector<std::string> paths = {"/a/Beta.wav",     "/b/alpha.wav", "/c/Alpine.wav",
                                            "/d/beta two.wav", "/e/gamma.wav", "/alpha/zeta.wav"};
    const struct {
        int from;
        const char* typed;
        int selected; // -1: nothing selected
    } cases[] = {
        {0, "a", 1},    {1, "a", 2},      {0, "alpi", 2}, {2, "aa", 2}, {2, "aaa", 1},
        {4, "beta", 0}, {0, "beta t", 3}, {0, "z", 5},    {4, "q", 4},  {5, "GAM", 4},
    };
    QElapsedTimer lastKey;
    lastKey.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Fill(paths);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->ItemFrame(c.from).center());
        // The first key starts a search anew, the last case's keys being older than the interval
        // (the clock moved on since); the others join it, however slow the machine.
        QApplication::setKeyboardInputInterval(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastKey.elapsed() > 0; }, 60000));
        const QString typed = QString::fromLatin1(c.typed);
        QTest::keyClicks(list, typed.left(1));
        QApplication::setKeyboardInputInterval(600000);
        QTest::keyClicks(list, typed.mid(1));
        lastKey.start();
        EXPECT_EQ(list->CurrentIndex(), c.selected);
        EXPECT_EQ(SelectedRows(), std::vector<int>{c.selected});
    }
    // Typed with Ctrl, a key stays a command.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(SelectedRows().size(), paths.size());
    QApplication::setKeyboardInputInterval(interval);
}

} // namespace
