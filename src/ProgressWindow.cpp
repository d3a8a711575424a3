#include "ProgressWindow.h"

#include "CachedGrooveStyle.h"
#include "Controls.h"
#include "Tarnwick.h"
#include "core/ShownText.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// At most twenty frames a second: a run of short files changes the file shown hundreds of times a
// second, no one reads faster, and each frame holds up the next encoder's start.
constexpr int kFrameMs = 50;

// A line of plain text: file names are shown as they are, never read as markup.
QLabel* MakeLine(QLabel* label, const QString& name)
{
    Named(label, name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

// The path line: its text is the whole path (what screen readers read), drawn shortened to fit,
// and it asks for a width of its own, so a long path never widens the window.
class PathLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        return {fontMetrics().averageCharWidth() * 52, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                              TarnwickProgressWindow::ShownPath(fontMetrics(), text(), area.width()),
                              foregroundRole());
    }
};

QProgressBar* MakeBar(const QString& name, const QString& spoken, int maximum, QStyle* style, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setStyle(style);
    bar->setObjectName(name);
    bar->setAccessibleName(spoken);
    bar->setRange(0, maximum);
    bar->setValue(0);
    return bar;
}

} // namespace

namespace {

// A screen reader hears the window as what it is, a dialog, and not as a plain pane.
QAccessibleInterface* CreateForProgressWindow(const QString& className, QObject* object)
{
    if (className != QLatin1String("TarnwickProgressWindow") || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
}

} // namespace

TarnwickProgressWindow::TarnwickProgressWindow(QObject* target)
    : QWidget(qobject_cast<QWidget*>(target), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    static const bool accessible = [] {
        QAccessible::installFactory(&CreateForProgressWindow);
        return true;
    }();
    (void)accessible;
    setWindowTitle(tr("Encoding progress"));
    // Not modal: the main window's "Exit" and close box must still reach it to ask what becomes of
    // the run; the main window disables what the run blocks itself.
    setWindowModality(Qt::NonModal);

    backView = new QWidget(this);
    backView->setObjectName(QStringLiteral("BackView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(backView);
    // The window is as large as its contents ask, and the user cannot resize it.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    auto* lines = new QVBoxLayout(backView);
    lines->addWidget(
        MakeLine(new QLabel(tr("Please wait while encoding:"), backView), QStringLiteral("NowEncoding")));
    fileNameView = MakeLine(new PathLabel(QStringLiteral("#"), backView), QStringLiteral("FileName"));
    lines->addWidget(fileNameView);
    fileNumberView = MakeLine(new QLabel(QStringLiteral("#"), backView), QStringLiteral("FileNumber"));
    lines->addWidget(fileNumberView);
    auto* barStyle = new CachedGrooveStyle;
    barStyle->setParent(this);
    fileBar = MakeBar(QStringLiteral("FileProgress"), tr("Progress of this file"), 100, barStyle, backView);
    lines->addWidget(fileBar);
    runBar = MakeBar(QStringLiteral("RunProgress"), tr("Progress of the run"), 1000, barStyle, backView);
    lines->addWidget(runBar);
    timeView = MakeLine(new QLabel(backView), QStringLiteral("TimeLeft"));
    lines->addWidget(timeView);

    auto* buttons = new QHBoxLayout;
    skipButton =
        CommandButton(QStringLiteral("SkipFile"), tr("&Skip file"), MSG_SKIP_FILE, target, backView, {});
    stopButton = CommandButton(QStringLiteral("StopEncoding"), tr("S&top encoding"), MSG_STOP_ENCODING,
                               target, backView, {});
    buttons->addWidget(skipButton);
    buttons->addWidget(stopButton);
    buttons->addStretch();
    lines->addLayout(buttons);

    frameTimer = new QTimer(this);
    frameTimer->setSingleShot(true);
    connect(frameTimer, &QTimer::timeout, this, [this] {
        // All that changed is drawn in one go, and reaches the screen once.
        QRegion changed;
        for (const QPointer<QWidget>& view : waiting) {
            if (!view)
                continue;
            view->setUpdatesEnabled(true);
            if (view->isVisible())
                changed += QRect(view->mapTo(this, QPoint(0, 0)), view->size());
        }
        waiting.clear();
        if (!changed.isEmpty() && isVisible())
            repaint(changed);
        lastFrame.start();
    });
}

void TarnwickProgressWindow::ShowFile(const QString& path, const QString& number)
{
    // The buttons are drawn again only when a Skip or Stop had turned them off.
    PaceDrawing({fileNameView, fileNumberView});
    if (!skipButton->isEnabled() || !stopButton->isEnabled())
        PaceDrawing({skipButton, stopButton});
    fileNameView->setText(ShownText(path));
    fileNumberView->setText(number);
    SetButtonsEnabled(true);
}

void TarnwickProgressWindow::SetNumber(const QString& number)
{
    if (fileNumberView->text() == number)
        return;
    PaceDrawing({fileNumberView});
    fileNumberView->setText(number);
}

void TarnwickProgressWindow::SkipPressed()
{
    // Focus goes on to Stop, never back to Skip: a second key press must not skip another file.
    stopButton->setFocus(Qt::OtherFocusReason);
    skipButton->setEnabled(false);
}

void TarnwickProgressWindow::SetButtonsEnabled(bool enabled)
{
    skipButton->setEnabled(enabled);
    stopButton->setEnabled(enabled);
}

void TarnwickProgressWindow::SetFileProgress(int percent)
{
    const bool busy = fileBar->maximum() == 0;
    if (percent < 0 ? busy : !busy && fileBar->value() == percent)
        return;
    // Held back first: a progress bar draws itself at once when its value changes.
    PaceDrawing({fileBar});
    if (percent < 0) {
        fileBar->setRange(0, 0);
    } else {
        fileBar->setRange(0, 100);
        fileBar->setValue(percent);
    }
}

void TarnwickProgressWindow::SetRunProgress(double fraction)
{
    const int value = int(std::lround(fraction * 1000));
    if (value == runBar->value())
        return;
    PaceDrawing({runBar});
    runBar->setValue(value);
}

void TarnwickProgressWindow::SetTimes(double elapsedSeconds, double secondsLeft)
{
    const QString text =
        secondsLeft < 0
            ? tr("Elapsed %1").arg(Duration(elapsedSeconds))
            : tr("Elapsed %1, about %2 left").arg(Duration(elapsedSeconds), Duration(secondsLeft));
    if (text == timeView->text())
        return;
    PaceDrawing({timeView});
    timeView->setText(text);
}

void TarnwickProgressWindow::PaceDrawing(std::initializer_list<QWidget*> changed)
{
    // A view that waits has its drawing held back (not the window's: that would draw it all
    // again); at the end of the frame each is drawn at once, before anything can change it again.
    for (QWidget* view : changed) {
        if (view->updatesEnabled()) {
            view->setUpdatesEnabled(false);
            waiting.emplace_back(view);
        }
    }
    if (frameTimer->isActive())
        return;
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const int frameMs =
        std::max(kFrameMs, shownOn && shownOn->refreshRate() > 1 ? int(1000 / shownOn->refreshRate()) : 16);
    const qint64 since = lastFrame.isValid() ? lastFrame.elapsed() : frameMs;
    frameTimer->start(int(std::max<qint64>(0, frameMs - since)));
}

QString TarnwickProgressWindow::ShownPath(const QFontMetrics& metrics, const QString& path, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const int room = width - metrics.horizontalAdvance(QLatin1Char('/') + name);
    if (slash > 0 && room > metrics.horizontalAdvance(QStringLiteral("\u2026/")))
        return metrics.elidedText(path.left(slash), Qt::ElideMiddle, room) + QLatin1Char('/') + name;
    // Not even the name fits: its start and its end, with the extension, stay in sight.
    return metrics.elidedText(name, Qt::ElideMiddle, width);
}

QString TarnwickProgressWindow::Duration(double seconds)
{
    const long total = std::max(0L, std::lround(seconds));
    const long h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

void TarnwickProgressWindow::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        event->ignore();
    else
        event->accept();
}
