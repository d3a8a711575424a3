#include "ProgressWindow.h"

#include <QLabel>
#include <QPushButton>

// Placeholder until the progress window lands.
TarnwickProgressWindow::TarnwickProgressWindow(QObject*) : QWidget(nullptr, Qt::Dialog)
{
    fileNameView = new QLabel(QStringLiteral("#"), this);
    fileNumberView = new QLabel(QStringLiteral("#"), this);
    skipButton = new QPushButton(QStringLiteral("Skip file"), this);
    stopButton = new QPushButton(QStringLiteral("Stop encoding"), this);
}
