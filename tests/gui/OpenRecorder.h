// Receives what the program asks the desktop to open, for the schemes given, while it lives.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

class OpenRecorder : public QObject {
    Q_OBJECT
public:
    explicit OpenRecorder(const QStringList& schemes) : handled(schemes)
    {
        for (const QString& scheme : handled)
            QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~OpenRecorder() override
    {
        for (const QString& scheme : handled)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened.push_back(url); }

private:
    const QStringList handled;
};
