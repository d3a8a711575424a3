// The progress window on its own, with a target that records what its buttons send.
#include "ProgressWindow.h"
#include "Message.h"
#include "Tarnwick.h"
#include "support/TestSupport.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ProgressWindow, IsBuiltHiddenWithItsTextsAndFrames)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Encoding progress"));
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);

    auto* caption = window.findChild<QLabel*>(QStringLiteral("NowEncoding"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Please wait while encoding:"));
    EXPECT_EQ(window.fileNameView->text(), QStringLiteral("#"));
    EXPECT_EQ(window.fileNumberView->text(), QStringLiteral("#"));
    EXPECT_EQ(window.fileNameView->objectName(), QStringLiteral("FileName"));
    EXPECT_EQ(window.fileNumberView->objectName(), QStringLiteral("FileNumber"));
    EXPECT_EQ(Shown(window.skipButton->text()), QStringLiteral("Skip file"));
    EXPECT_EQ(Shown(window.stopButton->text()), QStringLiteral("Stop encoding"));
    EXPECT_TRUE(window.skipButton->isEnabled());
    EXPECT_TRUE(window.stopButton->isEnabled());

    // Rectangles inclusive: Hc and Hb are bottom - top of the caption and the "Skip file" button.
    const int hc = caption->height() - 1;
    const int hb = window.skipButton->height() - 1;
    EXPECT_EQ(caption->geometry(), QRect(QPoint(5, 5), caption->sizeHint()));
    EXPECT_EQ(window.fileNameView->geometry(), QRect(QPoint(5, 11 + hc), QPoint(335, 26 + hc)));
    EXPECT_EQ(window.fileNumberView->geometry(), QRect(QPoint(5, 32 + hc), QPoint(335, 47 + hc)));
    EXPECT_EQ(window.skipButton->geometry(), QRect(QPoint(5, 53 + hc), window.skipButton->sizeHint()));
    EXPECT_EQ(window.stopButton->geometry(), QRect(QPoint(window.skipButton->geometry().right() + 5, 53 + hc),
                                                   window.stopButton->sizeHint()));
    EXPECT_EQ(QRect(QPoint(0, 0), window.size()), QRect(QPoint(0, 0), QPoint(340, 3 * hc + hb + 28)));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
}

TEST(ProgressWindow, ALongPathIsCutAtTheRightAndNothingGrows)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.show();
    const QRect line = window.fileNameView->geometry();
    const QSize size = window.size();
    const QString path =
        QStringLiteral("/music/") + QString(400, QLatin1Char('w')) + QStringLiteral("<b>x</b>.wav");
    window.fileNameView->setText(path);
    QTest::qWait(20);
    EXPECT_GT(window.fileNameView->fontMetrics().horizontalAdvance(path), line.width());
    EXPECT_EQ(window.fileNameView->geometry(), line);
    EXPECT_EQ(window.size(), size);
    EXPECT_FALSE(window.fileNameView->wordWrap());
    EXPECT_EQ(window.fileNameView->textFormat(), Qt::PlainText) << "a name is never read as markup";
}

TEST(ProgressWindow, ButtonsPostToTheTargetOnlyAndTheUserCannotCloseIt)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.show();
    window.skipButton->click();
    window.stopButton->click();
    EXPECT_TRUE(target.messages.empty()) << "posted, not sent";
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.Codes(), (std::vector<uint32_t>{MSG_SKIP_FILE, MSG_STOP_ENCODING}));
    // The window itself does nothing on a click.
    EXPECT_TRUE(window.skipButton->isEnabled());
    EXPECT_TRUE(window.isVisible());

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    window.hide();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
