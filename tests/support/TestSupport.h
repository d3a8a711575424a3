// Small helpers shared by the test suites.
#pragma once

#include "Message.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Delivers every event already posted, and those they post in turn: what a test asks of "nothing
// further happens" holds once they are handled, without waiting for any time to pass.
inline void DeliverPostedEvents()
{
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The control below `root` that has the view name `name`, as a test finds it; a missing one fails
// the test here, naming it.
template <typename Control> Control* Find(const QObject* root, const char* name)
{
    Control* control = root->findChild<Control*>(QString::fromLatin1(name));
    if (!control)
        ADD_FAILURE() << "no control named " << name;
    return control;
}

// Keeps every Message posted to it, in order of arrival.
class MessageRecorder : public QObject {
public:
    std::vector<Message> messages;

    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const Message& message : messages)
            codes.push_back(message.what);
        return codes;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != MessageEvent::EventType())
            return QObject::event(event);
        messages.push_back(static_cast<MessageEvent*>(event)->message);
        return true;
    }
};
