// The main window: menus, the three tabs, "Exit" and "Encode!", and the state of an encoding run.
#pragma once

#include "Message.h"

#include <QMainWindow>

#include <string>
#include <sys/types.h>
#include <unordered_set>
#include <vector>

class FilesList;
class QMenuBar;
class QPushButton;
class TabView;
class TarnwickProgressWindow;

class TarnwickWindow : public QMainWindow {
    Q_OBJECT
public:
    TarnwickWindow();
    ~TarnwickWindow() override;

    // The command dispatch: one case per code; anything else goes to DefaultMessageReceived.
    virtual void MessageReceived(const Message& message);
    // Writes the settings and asks the application to quit; always agrees to close.
    bool QuitRequested();
    // Files handed to the running program: entries, or a list file that is opened.
    void RefsReceived(const Message& message);

    // The encode queue.
    void EncodeNext();
    void EndEncoding();
    // A quit notice for the process the run started last.
    void EncoderEnded(const Message& notice);

    // Whether the window has closed; the application then drops what still arrives for it.
    bool IsClosed() const { return closed; }

    QWidget* backView = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* encodeButton = nullptr;
    TarnwickProgressWindow* progressWindow = nullptr;
    QMenuBar* menuBar = nullptr;
    std::string optionString;                 // the run's options, readable form
    std::vector<std::string> optionArguments; // the same, as the encoder receives them
    int nextIndex = 0;
    pid_t encoderTeam = 0;
    std::string gogoRef; // the run's encoder, links resolved
    FilesList* filesList = nullptr;
    TabView* tabView = nullptr;
    bool encoding = false;

    // Encoders of this run that failed, reported when it ends.
    struct EncodeFailure {
        std::string path;
        std::string commandLine;
        int exitStatus = 0;
        int termSignal = 0;
        bool wouldReplace = false; // not started: its MP3 would replace one this run wrote
    };
    std::vector<EncodeFailure> failures;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Codes without a case end here.
    virtual void DefaultMessageReceived(const Message&) {}

private:
    void BuildMenus();
    void StartEncoding();
    void SkipFile();
    void StopEncoding();
    void ReportEncodeErrors();
    // Shows which entries would make the same MP3; true when there are any.
    bool ReportCollidingOutputs(const std::string& directory);
    void OpenReadme();

    // What the process started last is working on.
    std::string currentPath;
    std::string currentCommandLine;
    bool killSent = false;
    bool closed = false;
    // The run's output directory, and the MP3s it has started (by OutputIdentity).
    std::string outputDir;
    std::unordered_set<std::string> writtenOutputs;
};
