// What screen readers see of the files list and hear from it through Qt's accessibility layer:
// the entries as children with their names, states and actions, the events the view sends as it
// changes, and that a long list makes interfaces only for the entries asked for.
#include "ListFixture.h"
#include "core/ListFile.h"
#include "support/ListText.h"

#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

// Qt delivers no accessibility event while its platform accessibility is off, and on the offscreen
// platform nothing switches it on (QAccessible::setActive only tells observers); a connecting tool
// switches it through the platform integration, and so do these tests, as Qt's own do.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

void SetToolConnected(bool connected)
{
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(connected);
}

// What the list said, in words, as each event reached the tool: the entry a focus event names, or
// the rows selected when a selection event came (so an event sent before its change shows).
std::vector<std::string> heard;
QObject* watched = nullptr;

std::string Rows(const QList<int>& rows)
{
    std::string words;
    for (int row : rows)
        words += (words.empty() ? "" : ",") + std::to_string(row);
    return words.empty() ? "none" : words;
}

void Record(QAccessibleEvent* event)
{
    if (event->object() != watched)
        return;
    QAccessibleInterface* about = event->accessibleInterface();
    if (event->type() == QAccessible::Focus) {
        heard.push_back("focus " + (event->child() < 0 ? std::string("list")
                                                       : about->text(QAccessible::Name).toStdString()));
    } else if (event->type() == QAccessible::SelectionWithin) {
        heard.push_back("selection " + Rows(about->tableInterface()->selectedRows()));
    } else if (event->type() == QAccessible::TableModelChanged) {
        const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
        if (change->modelChangeType() == QAccessibleTableModelChangeEvent::RowsInserted)
            heard.push_back("inserted " + std::to_string(change->firstRow()) + "-" +
                            std::to_string(change->lastRow()));
        else
            heard.push_back(change->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset
                                ? "reset"
                                : "other change");
    }
}

// A shown, active main window with a screen reader connected to it.
class AccessibleList : public ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        SetToolConnected(true);
        ASSERT_TRUE(QAccessible::isActive());
        previousHandler = QAccessible::installUpdateHandler(&Record);
        watched = list;
        heard.clear();
        iface = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(iface, nullptr);
    }

    void TearDown() override
    {
        QAccessible::installUpdateHandler(previousHandler);
        watched = nullptr;
        SetToolConnected(false);
        ListFixture::TearDown();
    }

    QString NameOf(int child) const
    {
        QAccessibleInterface* entry = iface->child(child);
        return entry ? entry->text(QAccessible::Name) : QStringLiteral("(none)");
    }

    void Click(int row)
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->ItemFrame(row).center());
    }

    QAccessibleInterface* iface = nullptr;
    QAccessible::UpdateHandler previousHandler = nullptr;
};

TEST_F(AccessibleList, ListAndEntriesDescribeThemselves)
{
    const std::vector<std::string> paths = {"/m/a.wav", "/m/Caf\xc3\xa9.wav", "/m/c.wav"};
    Fill(paths);
    Process();
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_TRUE(iface->state().multiSelectable);
    ASSERT_EQ(iface->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* entry = iface->child(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(iface->child(i), entry);
        EXPECT_EQ(entry->role(), QAccessible::ListItem);
        EXPECT_EQ(entry->text(QAccessible::Name), QString::fromStdString(paths[size_t(i)]));
        EXPECT_EQ(entry->parent(), iface);
        EXPECT_EQ(iface->indexOfChild(entry), i);
        ASSERT_NE(entry->tableCellInterface(), nullptr);
        EXPECT_EQ(entry->tableCellInterface()->rowIndex(), i);
        const QRect frame = list->ItemFrame(i);
        EXPECT_EQ(entry->rect(), QRect(list->viewport()->mapToGlobal(frame.topLeft()), frame.size()));
        for (const QPoint corner : {entry->rect().topLeft(), entry->rect().bottomRight()})
            EXPECT_EQ(iface->childAt(corner.x(), corner.y()), entry);
        const QAccessible::State state = entry->state();
        EXPECT_TRUE(state.selectable && state.focusable);
        EXPECT_FALSE(state.selected || state.focused || state.invisible || state.offscreen);
    }
    const QPoint below = list->viewport()->mapToGlobal(QPoint(5, list->ItemFrame(2).bottom() + 5));
    EXPECT_EQ(iface->childAt(below.x(), below.y()), nullptr);
    EXPECT_EQ(iface->child(3), nullptr);
    EXPECT_EQ(iface->indexOfChild(QAccessible::queryAccessibleInterface(RemoveButton())), -1);

    list->Select(1);
    list->setFocus();
    EXPECT_TRUE(iface->child(1)->state().selected);
    EXPECT_FALSE(iface->child(0)->state().selected || iface->child(2)->state().selected);
    // No entry has the focus until one is made current.
    EXPECT_FALSE(iface->child(1)->state().focused);
    Click(2);
    EXPECT_TRUE(iface->child(2)->state().focused);
    EXPECT_FALSE(iface->child(1)->state().selected || iface->child(1)->state().focused);
    EXPECT_EQ(iface->focusChild(), iface->child(2));
    AddButton()->setFocus();
    EXPECT_FALSE(iface->child(2)->state().focused);
    EXPECT_EQ(iface->focusChild(), nullptr);
}

// A screen reader already running when the window is built: nothing may pin another interface on
// the list while it is being made.
TEST_F(AccessibleList, AListBuiltWhileAToolListensIsAListToo)
{
    TarnwickWindow another(TarnwickApp::Instance()->Store(), ThePlatform());
    another.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&another));
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(another.List());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->role(), QAccessible::List);
    ASSERT_NE(made->tableInterface(), nullptr);
    another.List()->AddFile("/m/x");
    EXPECT_EQ(made->childCount(), 1);
    EXPECT_EQ(made->child(0)->text(QAccessible::Name), QStringLiteral("/m/x"));
}

// One interface held across each edit: the edits that only push it down keep it and move it
// along; after any other it is gone, never left standing for another entry.
TEST_F(AccessibleList, EditsKeepOrDropTheEntriesInterfaces)
{
    const struct {
        const char* edit;
        std::function<void()> make;
        int keptAt; // where the held entry's interface is afterwards; -1 when it went
    } cases[] = {
        {"select", [&] { list->Select(0); }, 2},
        {"append", [&] { list->AddFile("/m/new"); }, 2},
        {"insert first", [&] { list->AddItem("/m/new", 0); }, 3},
        {"insert before", [&] { list->AddItem("/m/new", 2); }, 3},
        {"insert after", [&] { list->AddItem("/m/new", 3); }, 2},
        {"remove another",
         [&] {
             list->Select(0);
             list->RemoveFiles();
         },
         -1},
        {"remove it",
         [&] {
             list->Select(2);
             list->RemoveFiles();
         },
         -1},
        {"move it",
         [&] {
             list->Select(2);
             list->MoveUp();
         },
         -1},
        {"move another",
         [&] {
             list->Select(0);
             list->MoveDown();
         },
         -1},
        {"clear", [&] { list->Clear(); }, -1},
        {"open appending",
         [&] {
             app->Store().SetDontClearOnOpen(true);
             list->Open(Write("more.twl", ListFileText({"/m/x", "/m/y"})));
         },
         2},
        {"open replacing",
         [&] {
             app->Store().SetDontClearOnOpen(false);
             list->Open(Write("other.twl", ListFileText({"/m/x", "/m/y"})));
         },
         -1},
        // Edits made while no tool listened reach no interface; a tool that connects again finds
        // none of the old ones.
        {"edit unheard",
         [&] {
             SetToolConnected(false);
             list->Select(0);
             list->RemoveFiles();
             SetToolConnected(true);
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        FillNumbered(4);
        QAccessibleInterface* held = iface->child(2);
        ASSERT_NE(held, nullptr);
        const QAccessible::Id id = QAccessible::uniqueId(held);
        // Neighbours in the cache too, so that a shift that moves one onto another shows.
        iface->child(1);
        iface->child(3);
        c.make();
        // A tool comes through the list to its entries.
        ASSERT_EQ(iface->childCount(), list->CountItems());
        for (int i = 0; i < list->CountItems(); ++i)
            EXPECT_EQ(NameOf(i).toStdString(), list->ItemAt(i)) << i;
        if (c.keptAt >= 0) {
            // Stops here when it went, so that nothing below touches a deleted interface.
            ASSERT_EQ(QAccessible::accessibleInterface(id), held);
            EXPECT_EQ(iface->child(c.keptAt), held);
            EXPECT_EQ(iface->indexOfChild(held), c.keptAt);
            EXPECT_EQ(held->text(QAccessible::Name), QStringLiteral("/m/2"));
        } else {
            EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
        }
    }
}

TEST_F(AccessibleList, ToolsHearOfFocusSelectionAndEdits)
{
    using Strings = std::vector<std::string>;
    const struct {
        const char* steps;
        std::function<void()> make;
        Strings heard;
    } cases[] = {
        {"click", [&] { Click(2); }, {"selection 2", "focus /m/2"}},
        {"arrow key", [&] { QTest::keyClick(list, Qt::Key_Down); }, {"selection 0", "focus /m/0"}},
        {"Ctrl+arrows move the focus alone",
         [&] {
             QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
             QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
         },
         {"focus /m/0", "focus /m/1"}},
        {"Ctrl+Space",
         [&] {
             Click(1);
             QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
         },
         {"selection 1", "focus /m/1", "selection none"}},
        {"Shift-click",
         [&] {
             Click(1);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                               list->ItemFrame(3).center());
         },
         {"selection 1", "focus /m/1", "selection 1,2,3", "focus /m/3"}},
        {"the same selection twice",
         [&] {
             list->Select(1);
             list->Select(1);
         },
         {"selection 1"}},
        {"nothing to deselect", [&] { list->DeselectAll(); }, {}},
        {"keys while the list has no focus",
         [&] {
             AddButton()->setFocus();
             heard.clear();
             QTest::keyClick(list, Qt::Key_Down);
         },
         {"selection 0"}},
        {"append", [&] { list->AddFile("/m/4"); }, {"inserted 4-4"}},
        {"insert", [&] { list->AddItem("/m/x", 1); }, {"inserted 1-1"}},
        // The focused entry's interface goes with the reset; the tool hears where the focus is now.
        {"remove",
         [&] {
             Click(1);
             list->RemoveFiles();
         },
         // ... and that the entry now there is selected, for the next Delete.
         {"selection 1", "focus /m/1", "reset", "focus /m/2", "selection 1"}},
        {"move",
         [&] {
             Click(1);
             list->MoveDown();
         },
         {"selection 1", "focus /m/1", "reset", "focus /m/1"}},
        {"clear", [&] { list->Clear(); }, {"reset", "focus list"}},
        {"open appending",
         [&] {
             app->Store().SetDontClearOnOpen(true);
             list->Open(Write("more.twl", ListFileText({"/m/x", "/m/y"})));
         },
         {"inserted 4-5"}},
        {"open replacing",
         [&] {
             app->Store().SetDontClearOnOpen(false);
             list->Open(Write("other.twl", ListFileText({"/m/x", "/m/y"})));
         },
         {"reset", "focus list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        FillNumbered(4);
        list->setFocus();
        Process();
        heard.clear();
        c.make();
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(AccessibleList, ActionsPickTheEntryAsAClickDoes)
{
    FillNumbered(300);
    const struct {
        QString action;
        bool focuses;
    } cases[] = {
        {QAccessibleActionInterface::pressAction(), false},
        {QAccessibleActionInterface::toggleAction(), false},
        {QAccessibleActionInterface::setFocusAction(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        list->Select(0);
        list->ScrollToItem(0);
        AddButton()->setFocus();
        QAccessibleInterface* far = iface->child(250);
        ASSERT_NE(far, nullptr);
        EXPECT_TRUE(far->state().offscreen && far->state().invisible);
        ASSERT_NE(far->actionInterface(), nullptr);
        EXPECT_TRUE(far->actionInterface()->actionNames().contains(c.action));
        far->actionInterface()->doAction(c.action);
        EXPECT_EQ(SelectedRows(), std::vector<int>{250});
        EXPECT_TRUE(list->viewport()->rect().contains(list->ItemFrame(250)));
        EXPECT_FALSE(far->state().offscreen || far->state().invisible);
        EXPECT_TRUE(far->state().selected);
        EXPECT_EQ(list->hasFocus(), c.focuses);
        EXPECT_TRUE(MoveUpButton()->isEnabled());
    }
    iface->child(5)->actionInterface()->doAction(QStringLiteral("no such action"));
    EXPECT_EQ(SelectedRows(), std::vector<int>{250});

    // Through the table, a tool picks rows apart instead.
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 300);
    EXPECT_TRUE(table->selectRow(3));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{3, 250}));
    EXPECT_EQ(table->selectedRows(), (QList<int>{3, 250}));
    EXPECT_TRUE(table->unselectRow(250));
    EXPECT_EQ(SelectedRows(), std::vector<int>{3});
    EXPECT_FALSE(table->selectRow(300));
    EXPECT_EQ(table->cellAt(3, 0), iface->child(3));
    EXPECT_TRUE(MoveUpButton()->isEnabled());
}

TEST_F(AccessibleList, LongListMakesOnlyTheInterfacesAskedFor)
{
    FillNumbered(100000);
    list->setFocus();
    Click(0);
    // Qt numbers interfaces in the order they are made, so the next one's id tells how many were
    // made in between.
    const QAccessible::Id before = QAccessible::uniqueId(iface->child(1));
    EXPECT_EQ(iface->childCount(), 100000);
    EXPECT_EQ(iface->tableInterface()->selectedRows(), QList<int>{0});
    EXPECT_EQ(iface->focusChild(), iface->child(0));
    const QPoint middle = list->viewport()->mapToGlobal(list->ItemFrame(3).center());
    EXPECT_EQ(iface->childAt(middle.x(), middle.y())->text(QAccessible::Name), QStringLiteral("/m/3"));
    QAccessibleInterface* last = iface->child(99999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), QStringLiteral("/m/99999"));
    EXPECT_TRUE(last->state().offscreen);
    // child(0) came with the click's focus event before `before`; childAt made the one for entry 3.
    EXPECT_EQ(QAccessible::uniqueId(last), before + 2);

    // Appending to a long list leaves what was made in place.
    list->AddFile("/m/more");
    EXPECT_EQ(QAccessible::accessibleInterface(QAccessible::uniqueId(last)), last);
    EXPECT_EQ(iface->child(99999), last);
    EXPECT_EQ(iface->childCount(), 100001);
}

} // namespace
