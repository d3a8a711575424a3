// The small window shown while a run goes on.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class TarnwickProgressWindow : public QWidget {
    Q_OBJECT
public:
    // The buttons post MSG_SKIP_FILE and MSG_STOP_ENCODING to `target`. Built hidden.
    explicit TarnwickProgressWindow(QObject* target);

    QWidget* backView = nullptr;
    QLabel* fileNameView = nullptr;
    QLabel* fileNumberView = nullptr;
    QPushButton* skipButton = nullptr;
    QPushButton* stopButton = nullptr;

protected:
    // The user cannot close it; the main window hides it when the run ends.
    void closeEvent(QCloseEvent* event) override;
};
