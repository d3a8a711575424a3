// A command or notice, posted to the application object or a window as a QEvent.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct Message {
    uint32_t what = 0;

    // Fields put in by the file panels, drops and files handed to the program. Paths are the
    // file system's bytes, unconverted.
    std::vector<std::string> refs;
    std::optional<std::string> directory;
    std::optional<std::string> name;

    // A quit notice: which executable ended, its process, and how it ended.
    std::optional<std::string> executable;
    pid_t pid = 0;
    int exitStatus = 0; // exit code when it exited, else 0
    int termSignal = 0; // the signal that ended it, else 0

    Message() = default;
    explicit Message(uint32_t code) : what(code) {}
};

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(Message m) : QEvent(EventType()), message(std::move(m)) {}
    static QEvent::Type EventType()
    {
        static const int type = QEvent::registerEventType();
        return QEvent::Type(type);
    }
    Message message;
};

// Hands a message to `receiver` at once, as if it had arrived from the event loop.
inline void SendMessage(QObject* receiver, Message message)
{
    MessageEvent event(std::move(message));
    QCoreApplication::sendEvent(receiver, &event);
}

// Queues a message for `receiver`; it reaches the receiver's MessageReceived from the event loop.
inline void PostMessage(QObject* receiver, Message message)
{
    QCoreApplication::postEvent(receiver, new MessageEvent(std::move(message)));
}
