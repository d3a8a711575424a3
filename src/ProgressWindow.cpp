#include "ProgressWindow.h"

#include "Controls.h"
#include "Tarnwick.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// A line of plain text: file names are shown as they are, never read as markup.
QLabel* MakeLine(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = Named(new QLabel(text, parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

} // namespace

TarnwickProgressWindow::TarnwickProgressWindow(QObject* target)
    : QWidget(qobject_cast<QWidget*>(target), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(tr("Encoding progress"));
    setWindowModality(Qt::ApplicationModal);

    backView = new QWidget(this);
    backView->setObjectName(QStringLiteral("BackView"));

    // Positions are (left, top)-(right, bottom), right and bottom inclusive; a height is bottom - top.
    QLabel* caption = MakeLine(QStringLiteral("NowEncoding"), tr("Please wait while encoding:"), backView);
    caption->setGeometry(QRect(QPoint(5, 5), caption->sizeHint()));
    const int hc = caption->height() - 1;
    const int captionBottom = caption->geometry().bottom();

    // The path lines keep their size: a long path is cut at the right, the window does not grow.
    fileNameView = MakeLine(QStringLiteral("FileName"), QStringLiteral("#"), backView);
    fileNameView->setGeometry(QRect(QPoint(5, captionBottom + 6), QPoint(335, captionBottom + 21)));
    fileNumberView = MakeLine(QStringLiteral("FileNumber"), QStringLiteral("#"), backView);
    const int nameBottom = fileNameView->geometry().bottom();
    fileNumberView->setGeometry(QRect(QPoint(5, nameBottom + 6), QPoint(335, nameBottom + 21)));
    const int numberBottom = fileNumberView->geometry().bottom();

    auto makeButton = [this, target](const QString& name, const QString& label, uint32_t code,
                                     QPoint topLeft) {
        return CommandButton(name, label, code, target, backView, topLeft);
    };
    skipButton =
        makeButton(QStringLiteral("SkipFile"), tr("&Skip file"), MSG_SKIP_FILE, QPoint(5, numberBottom + 6));
    const int hb = skipButton->height() - 1;
    stopButton = makeButton(QStringLiteral("StopEncoding"), tr("S&top encoding"), MSG_STOP_ENCODING,
                            QPoint(skipButton->geometry().right() + 5, numberBottom + 6));

    // Bounds (0, 0)-(340, 3 Hc + 3 + 25 + Hb).
    const QSize size(340 + 1, 3 * hc + 3 + 25 + hb + 1);
    setFixedSize(size);
    backView->setGeometry(QRect(QPoint(0, 0), size));
}

void TarnwickProgressWindow::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        event->ignore();
    else
        event->accept();
}
