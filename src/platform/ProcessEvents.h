// What the platform tells of the processes it launched, as Qt signals: whoever follows a process
// connects, and the platform needs to know no one.
#pragma once

#include <QObject>

#include <string>
#include <sys/types.h>

class ProcessEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A launched process has ended and been reaped: `executable` as it resolved at launch (links
    // followed), its exit status when it exited (else 0), the signal that ended it (else 0).
    void Ended(pid_t pid, const std::string& executable, int exitStatus, int termSignal);
};
