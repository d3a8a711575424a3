// What the desktop shows of the program outside its windows, over the session bus: notifications
// (org.freedesktop.Notifications) and the progress on the program's launcher in docks and task
// managers (com.canonical.Unity.LauncherEntry). Nothing waits for an answer, so a slow or failing
// service never holds the program up, and where no bus or service runs nothing happens.
#pragma once

#include <QElapsedTimer>
#include <QString>

class DesktopNotices {
public:
    // `desktopEntry` names the program's desktop entry, e.g. "x.desktop".
    explicit DesktopNotices(QString desktopEntry);

    void Notify(const QString& summary, const QString& body);
    // The launcher's progress bar, 0 to 1, shown while `visible`; sent a few times a second at
    // most, and at once when it appears or goes.
    void SetLauncherProgress(double fraction, bool visible);

private:
    QString desktopEntry;
    QElapsedTimer lastProgress;
    bool progressShown = false;
};
