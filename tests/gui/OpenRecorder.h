// Receives what the program asks the desktop to open, for the schemes given, while it lives; an
// address of another scheme is refused, as where nothing opens it.
#pragma once

#include "platform/LinuxPlatform.h"

#include <QStringList>
#include <QUrl>

#include <vector>

class OpenRecorder {
public:
    explicit OpenRecorder(const QStringList& schemes) : handled(schemes)
    {
        LinuxPlatform::Instance().SetOpener([this](const QUrl& url) {
            if (!handled.contains(url.scheme()))
                return false;
            opened.push_back(url);
            return true;
        });
    }
    ~OpenRecorder() { LinuxPlatform::Instance().SetOpener({}); }
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    std::vector<QUrl> opened;

private:
    const QStringList handled;
};
