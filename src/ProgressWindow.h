// The small window shown while a run goes on: the file being encoded, "File N of M", a bar for
// the file and one for the whole run with the time taken and left, and "Skip file" and "Stop
// encoding".
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

class QFontMetrics;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TarnwickProgressWindow : public QWidget {
    Q_OBJECT
public:
    // The buttons post MSG_SKIP_FILE and MSG_STOP_ENCODING to `target`. Built hidden.
    explicit TarnwickProgressWindow(QObject* target);

    // The file bar: 0 to 100, or a busy bar (-1) for an encoder that tells no progress.
    void SetFileProgress(int percent);
    // The run bar, 0 to 1.
    void SetRunProgress(double fraction);
    // The file now encoded (its whole path, and "File N of M"), with both buttons enabled.
    void ShowFile(const QString& path, const QString& number);
    // The "File N of M" line alone, as the files encoded at once change.
    void SetNumber(const QString& number);
    // Skip and Stop, off while a Stop is under way.
    void SetButtonsEnabled(bool enabled);
    // Skip is off until the next file is shown; the keyboard goes on to Stop.
    void SkipPressed();
    // The time line; `secondsLeft` below 0 while there is no estimate.
    void SetTimes(double elapsedSeconds, double secondsLeft);
    // `changed` views of this window are drawn at the end of the frame, together, so that the
    // window is drawn at most at the screen's pace however fast a run moves.
    void PaceDrawing(std::initializer_list<QWidget*> changed);

    // A path as it fits `width`: the directory shortened in its middle, the file name whole
    // wherever it fits.
    static QString ShownPath(const QFontMetrics& metrics, const QString& path, int width);
    // "1:05" or "1:02:03".
    static QString Duration(double seconds);

protected:
    // The user cannot close it; the main window hides it when the run ends.
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* backView = nullptr;
    QLabel* fileNameView = nullptr;
    QLabel* fileNumberView = nullptr;
    QProgressBar* fileBar = nullptr;
    QProgressBar* runBar = nullptr;
    QLabel* timeView = nullptr;
    QPushButton* skipButton = nullptr;
    QPushButton* stopButton = nullptr;
    QTimer* frameTimer = nullptr;
    std::vector<QPointer<QWidget>> waiting; // changed views not drawn yet
    QElapsedTimer lastFrame;
};
