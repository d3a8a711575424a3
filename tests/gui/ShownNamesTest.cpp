// The list and the progress window name each file so that no character in its name reorders the
// rest.
#include "ListFixture.h"
#include "ProgressWindow.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

TEST(ShownNames, TheProgressWindowWritesDirectionCharactersOut)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.ShowFile(QStringLiteral("/music/report\u202Efdp.wav"), QStringLiteral("File 1 of 1"));
    const QLabel* name = Find<QLabel>(&window, "FileName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("/music/report\\u202Efdp.wav"));
}

class ShownNamesInTheList : public ListFixture {};

// The row's text, as its tip and its name to a screen reader repeat it.
TEST_F(ShownNamesInTheList, TheListWritesDirectionCharactersOut)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    list->AddFile("/music/report\u202Efdp.wav");
    QCoreApplication::processEvents();
    const QPoint at = list->ItemFrame(0).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    const QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), QStringLiteral("/music/report\\u202Efdp.wav"));
    QToolTip::hideText();

    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(list)->child(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(QAccessible::Name), QStringLiteral("/music/report\\u202Efdp.wav"));
}

} // namespace
