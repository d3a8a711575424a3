// The progress window on its own, with a target that records what its buttons send.
#include "ProgressWindow.h"
#include "CachedGrooveStyle.h"
#include "Controls.h"
#include "Message.h"
#include "Tarnwick.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// These lookups find the window's parts by object name, so the tests depend on names such as
// "FileName" and "TimeLeft" and not on members of the window. Renaming a part in the window means
// changing the name here as well.
QLabel* FileName(const QWidget& window)
{
    return Find<QLabel>(&window, "FileName");
}
QLabel* FileNumber(const QWidget& window)
{
    return Find<QLabel>(&window, "FileNumber");
}
QProgressBar* FileBar(const QWidget& window)
{
    return Find<QProgressBar>(&window, "FileProgress");
}
QProgressBar* RunBar(const QWidget& window)
{
    return Find<QProgressBar>(&window, "RunProgress");
}
QLabel* TimeLine(const QWidget& window)
{
    return Find<QLabel>(&window, "TimeLeft");
}
QPushButton* SkipButton(const QWidget& window)
{
    return Find<QPushButton>(&window, "SkipFile");
}
QPushButton* StopButton(const QWidget& window)
{
    return Find<QPushButton>(&window, "StopEncoding");
}

TEST(ProgressWindow, IsBuiltHiddenWithItsTextsAndFrames)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Encoding progress"));
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinMaxButtonsHint);

    auto* caption = window.findChild<QLabel*>(QStringLiteral("NowEncoding"));
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Please wait while encoding:"));
    // Stops the test before a missing part is dereferenced in the lines below.
    ASSERT_TRUE(FileName(window) && FileNumber(window) && SkipButton(window) && StopButton(window));
    EXPECT_EQ(FileName(window)->text(), QStringLiteral("#"));
    EXPECT_EQ(FileNumber(window)->text(), QStringLiteral("#"));
    EXPECT_EQ(Spoken(SkipButton(window)->text()), QStringLiteral("Skip file"));
    EXPECT_EQ(Spoken(StopButton(window)->text()), QStringLiteral("Stop encoding"));
    EXPECT_TRUE(SkipButton(window)->isEnabled());
    EXPECT_TRUE(StopButton(window)->isEnabled());

    // Top to bottom: caption, the two lines, the two bars, the time line, the buttons side by side.
    window.show();
    // Geometry is read only after show(), since a layout places its widgets when the window is
    // first shown. "Stop encoding" is left out of the stack because it shares a row with "Skip
    // file" and would fail the top-to-bottom check.
    const std::vector<QWidget*> stack = {caption,           FileName(window), FileNumber(window),
                                         FileBar(window),   RunBar(window),   TimeLine(window),
                                         SkipButton(window)};
    // QRect::bottom() is top + height - 1, so parts that touch still pass: one with top 10 and
    // height 20 has bottom 29, and the next may start at 30. Any overlap fails.
    for (size_t i = 1; i < stack.size(); ++i)
        EXPECT_GT(stack[i]->geometry().top(), stack[i - 1]->geometry().bottom()) << i;
    EXPECT_EQ(StopButton(window)->geometry().top(), SkipButton(window)->geometry().top());
    EXPECT_GT(StopButton(window)->geometry().left(), SkipButton(window)->geometry().right());
    for (QWidget* part : stack)
        EXPECT_TRUE(window.rect().contains(part->geometry())) << part->objectName().toStdString();
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
}

TEST(ProgressWindow, ALongPathIsShortenedInItsMiddleAndNothingGrows)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.show();
    const QRect line = FileName(window)->geometry();
    const QSize size = window.size();
    // 400 letters make the folder far wider than the line. The closing tag holds a slash too, so
    // the last path component is strictly "b>.wav"; the check on the ending below asks for the
    // longer "/<b>x</b>.wav".
    const QString path =
        QStringLiteral("/music/") + QString(400, QLatin1Char('w')) + QStringLiteral("/<b>x</b>.wav");
    FileName(window)->setText(path);
    DeliverPostedEvents(); // a layout that would grow is posted
    EXPECT_EQ(FileName(window)->geometry(), line);
    EXPECT_EQ(window.size(), size);
    EXPECT_EQ(FileName(window)->text(), path) << "screen readers get the whole path";
    EXPECT_EQ(FileName(window)->textFormat(), Qt::PlainText) << "a name is never read as markup";

    const QFontMetrics metrics = FileName(window)->fontMetrics();
    const int width = line.width();
    // Measuring with the label's own font and width keeps the check independent of which font the
    // machine has. The label's text() stays the full path, so the shortened form has to be asked
    // for here.
    const QString shown = TarnwickProgressWindow::ShownPath(metrics, path, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/music/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/<b>x</b>.wav"))) << "the file name stays whole";
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(TarnwickProgressWindow::ShownPath(metrics, QStringLiteral("/a/b.wav"), width),
              QStringLiteral("/a/b.wav"));
    // A name too long for the line keeps its start and its end, the extension, in sight.
    const QString longName = QStringLiteral("/m/") + QString(400, QLatin1Char('n')) + QStringLiteral(".wav");
    // Here the result must begin with "n" and not with "/m/": when the name alone overflows the
    // line, the folder is dropped entirely before the name is cut.
    const QString shownName = TarnwickProgressWindow::ShownPath(metrics, longName, width);
    EXPECT_TRUE(shownName.startsWith(QStringLiteral("nnn"))) << shownName.toStdString();
    EXPECT_TRUE(shownName.endsWith(QStringLiteral("nnn.wav")));
    EXPECT_LE(metrics.horizontalAdvance(shownName), width);
}

TEST(ProgressWindow, BarsShowTheirValuesAlsoToScreenReaders)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.show();
    // A negative percentage means unknown progress. QProgressBar shows its busy state when minimum
    // and maximum are both 0, so the next call with a real value has to bring the maximum back to
    // 100, which is checked below.
    window.SetFileProgress(-1);
    EXPECT_EQ(FileBar(window)->maximum(), 0) << "a busy bar for an encoder that tells no progress";
    window.SetFileProgress(42);
    // The run's progress is a fraction that the bar holds in thousandths: 0.25 becomes 250.
    window.SetRunProgress(0.25);
    // Both times are in seconds: 65 is 1:05 and 195 is 3 * 60 + 15, so 3:15.
    window.SetTimes(65, 195);
    EXPECT_EQ(FileBar(window)->value(), 42);
    EXPECT_EQ(FileBar(window)->maximum(), 100);
    EXPECT_EQ(RunBar(window)->value(), 250);
    EXPECT_EQ(TimeLine(window)->text(), QStringLiteral("Elapsed 1:05, about 3:15 left"));
    // A negative remaining time means there is no estimate, and the "about ... left" part
    // disappears. Seconds are still padded to two digits.
    window.SetTimes(1, -1);
    EXPECT_EQ(TimeLine(window)->text(), QStringLiteral("Elapsed 0:01"));
    // 3723 = 3600 + 2 * 60 + 3; from an hour up, the minutes are padded as well.
    EXPECT_EQ(TarnwickProgressWindow::Duration(3723), QStringLiteral("1:02:03"));

    for (QProgressBar* bar : {FileBar(window), RunBar(window)}) {
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(bar);
        ASSERT_TRUE(spoken);
        EXPECT_EQ(spoken->role(), QAccessible::ProgressBar);
        EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty());
        ASSERT_TRUE(spoken->valueInterface());
        EXPECT_EQ(spoken->valueInterface()->currentValue().toInt(), bar->value());
        EXPECT_EQ(spoken->valueInterface()->maximumValue().toInt(), bar->maximum());
    }
}

TEST(ProgressWindow, DrawsAtMostOnceAFrameHoweverFastItChanges)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Counts the paint events on their way to the label and returns false, so that each one still
    // reaches it and the drawing goes on as usual.
    class PaintCounter : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Installed only once the window is exposed, to keep the first paints of showing it out of the
    // count.
    FileNumber(window)->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    // However slow the machine, many changes over several frames.
    while (clock.elapsed() < 200 || changes < 1000) {
        FileNumber(window)->setText(QStringLiteral("File %1 of 100000").arg(++changes));
        // Called after every change, as the pacing is asked for per change and for the widgets
        // listed.
        window.PaceDrawing({FileNumber(window)});
        // Paints must get the chance to happen between changes; without this, Qt would merge all
        // the updates into one paint and the upper limit would prove nothing.
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    DeliverPostedEvents(); // the last change's paint
    // The lower limit catches pacing that holds back drawing altogether.
    EXPECT_GE(counter.paints, 2);
    // After 200 ms the limit is 200 / 16 + 4 = 16 paints, against at least 1000 changes. The 4
    // leaves room for paints at the edges of the measured time, such as the one delivered after
    // the clock was read.
    EXPECT_LE(counter.paints, elapsed / 16 + 4) << "at most one a frame";
    // Only the drawing is delayed; the text itself is current after each change.
    EXPECT_EQ(FileNumber(window)->text(), QStringLiteral("File %1 of 100000").arg(changes));
}

// The largest difference of one colour channel between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Takes the worst channel of any pixel, not an average, so a single wrong pixel is
            // enough to show. Pixels of b are read at a's coordinates, so the caller must make
            // sure the sizes match.
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

// The bars keep their empty groove drawn: they must look as a bar drawn whole each time does (but
// for rounding where its anti-aliased corners meet the window), and never show a groove kept from
// another size, state or palette.
TEST(ProgressWindow, BarsWithAKeptGrooveLookAsBarsDrawnWhole)
{
    // One style object serves every case, so a groove kept from an earlier case could turn up in a
    // later one. It is declared before the bar because setStyle() takes no ownership and the style
    // must outlive its user.
    CachedGrooveStyle kept;
    const auto image = [](QProgressBar& bar) {
        QImage drawn(bar.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialized pixels; the fill gives both pictures the same
        // background where a bar leaves pixels uncovered.
        drawn.fill(Qt::white);
        bar.render(&drawn);
        return drawn;
    };
    QProgressBar cached;
    cached.setStyle(&kept);
    QProgressBar whole;
    struct Case {
        QSize size;
        int value;
        bool enabled;
        QColor base;
    };
    // The order matters: the first three cases change only the value, where a kept groove may be
    // reused, and the later ones change state, size or palette, often returning to 370 x 25. An
    // empty colour leaves the application's palette as it is, and a value of -1 stands for a busy
    // bar.
    const Case cases[] = {
        {{370, 25}, 0, true, {}},          {{370, 25}, 37, true, {}}, {{370, 25}, 100, true, {}},
        {{370, 25}, 37, false, {}},        {{200, 40}, 37, true, {}}, {{370, 25}, 37, true, Qt::darkBlue},
        {{370, 25}, 37, true, Qt::yellow}, {{370, 25}, -1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.width() << "x" << c.size.height() << " value " << c.value
                     << (c.enabled ? "" : " disabled") << " " << c.base.name().toStdString());
        for (QProgressBar* bar : {&cached, &whole}) {
            bar->resize(c.size);
            bar->setEnabled(c.enabled);
            // Starts afresh from the application's palette each time, so a base colour set for one
            // case does not carry over to the next.
            QPalette palette = QApplication::palette();
            if (c.base.isValid())
                palette.setColor(QPalette::Base, c.base);
            bar->setPalette(palette);
            // For -1 this gives the range 0 to 0 with value 0, the busy state; other values use 0
            // to 100.
            bar->setRange(0, c.value < 0 ? 0 : 100);
            bar->setValue(std::max(c.value, 0));
        }
        const QImage drawn = image(cached);
        const QImage expected = image(whole);
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_LE(MaxDifference(drawn, expected), 2);
    }
}

TEST(ProgressWindow, AScreenReaderHearsADialog)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::Dialog);
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Encoding progress"));
}

TEST(ProgressWindow, ButtonsPostToTheTargetOnlyAndTheUserCannotCloseIt)
{
    MessageRecorder target;
    TarnwickProgressWindow window(&target);
    window.show();
    SkipButton(window)->click();
    StopButton(window)->click();
    EXPECT_TRUE(target.messages.empty()) << "posted, not sent";
    // Delivers only the events posted to this target, so the two codes arriving, in click order,
    // show that they were addressed to it.
    QCoreApplication::sendPostedEvents(&target);
    EXPECT_EQ(target.Codes(), (std::vector<uint32_t>{MSG_SKIP_FILE, MSG_STOP_ENCODING}));
    // The window itself does nothing on a click.
    EXPECT_TRUE(SkipButton(window)->isEnabled());
    EXPECT_TRUE(window.isVisible());

    // close() returns false when the window refuses the close event. hide() below does not ask, so
    // the program can still put the window away.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    window.hide();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
