// The application object: start-up and shut-down, the settings, the list type registration and
// the about box, and the routing of what reaches the application rather than a window.
#pragma once

#include "Message.h"
#include "core/SettingsStore.h"

#include <QApplication>
#include <QPointer>

#include <string>
#include <vector>

class QSocketNotifier;
class TarnwickWindow;

class TarnwickApp : public QApplication {
    Q_OBJECT
public:
    TarnwickApp(int& argc, char** argv);
    ~TarnwickApp() override;

    static TarnwickApp* Instance();

    // Hands `paths` (the file system's bytes) over as files opened with the program, starts up,
    // and runs the event loop until the program quits.
    int Run(const std::vector<std::string>& paths);

    virtual void MessageReceived(const Message& message);
    virtual void ReadyToRun();
    virtual void RefsReceived(const Message& message);
    virtual void AboutRequested();

    void ReadOptions();
    void WriteOptions();
    // The settings, handed to whoever needs them.
    SettingsStore& Store() { return settings; }
    void RegisterMIMEType(bool showResult);
    void UnregisterMIMEType();
    // Names the files of its own the program passed over as it started, in one alert.
    void SaySkippedFiles();

    bool IsLaunching() const { return launching; }

    // The window the application routes to; tests and benchmarks hand it one of their own.
    TarnwickWindow* MainWindow() const;
    void SetMainWindow(TarnwickWindow* window);
    // Files handed over while launching, not yet given to the main window.
    const std::vector<std::string>& LaunchRefs() const { return launchRefs; }

protected:
    bool event(QEvent* event) override;

private:
    void QuitRequested();
    void WatchQuitSignals();

    SettingsStore settings;
    // Files handed over while launching, all of them, for the main window once it is up.
    std::vector<std::string> launchRefs;
    QPointer<TarnwickWindow> mainWindow;
    bool launching = true;
    bool quitting = false;
    bool quitSignalled = false;
    QSocketNotifier* signalNotifier = nullptr;
};
