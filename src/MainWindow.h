// The main window: menus, the three tabs, "Exit" and "Encode!"; it starts and steers the encode
// queue and shows what the queue announces.
#pragma once

#include "Message.h"
#include "core/EncodeQueue.h"
#include "core/RunSummary.h"
#include "platform/Platform.h"

#include <QMainWindow>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

class FilesList;
class ListDocument;
class QAction;
struct OutputFolderCheck;
class QMenuBar;
class QPushButton;
class QTimer;
class SettingsStore;
class TabView;
class PreRunCheck;
struct PreRunOutcome;
class TarnwickProgressWindow;

class TarnwickWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows and changes `settings`; starts encoders and opens documents through `platform`.
    TarnwickWindow(SettingsStore& settings, Platform& platform);
    ~TarnwickWindow() override;

    // The command dispatch: one case per code; anything else goes to DefaultMessageReceived.
    virtual void MessageReceived(const Message& message);
    // Asks to save unsaved entries, then writes the settings and asks the application to quit;
    // answers whether the window may close.
    bool QuitRequested();
    // From now on the window closes without asking anything: nobody is there to answer.
    void QuitWithoutQuestions() { unattended = true; }
    // Files handed to the running program: entries, or a list file that is opened.
    void RefsReceived(const Message& message);

    // The commands of a run; the queue holds its state.
    // Checks the list for a run (off the window's thread for a long one), then starts it.
    void StartEncoding();
    void SkipFile();
    void StopEncoding();
    EncodeQueue* Queue() const { return queue; }

    // A run shorter than this ended while the user still looked: no notification.
    static constexpr double kUnwatchedSeconds = 1.0;

    // Whether the window has closed; the application then drops what still arrives for it.
    bool IsClosed() const { return closed; }

    // The list to encode, the list file it belongs to, and the window that shows a run.
    FilesList* List() const { return filesList; }
    ListDocument* Document() const { return document; }
    // Made when a run first needs it: most starts of the program encode nothing.
    TarnwickProgressWindow* ProgressWindow();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Codes without a case end here.
    virtual void DefaultMessageReceived(const Message&) {}

private:
    void BuildMenus();
    // During a run the window shows that its list waits: what the run blocks is disabled.
    void ShowBusy(bool busy);
    void ShowRun();
    void ShowFile();
    // "File N of M" of the file the run shows, and how many are encoded at once with it.
    QString NumberLine() const;
    // The run bar and the launcher; with `times`, the time line too.
    void ShowProgress(bool times);
    // Whether the run may write to its output folder, made at its start where missing; says why not.
    bool OutputFolderUsable(const std::string& folder);
    void ReportOutputFolder(const OutputFolderCheck& check, const std::string& folder);
    // Shows which entries would make the same MP3; true when there are any.
    // What the checks before a run found: the run starts only when nothing stops it.
    void CheckedForRun(const std::shared_ptr<const PreRunOutcome>& outcome);
    bool ReportCollidingOutputs(const PreRunOutcome& outcome);
    bool ReportUnwritableNames(const PreRunOutcome& outcome);
    // Asks what to do where MP3s already exist that the run would replace; false to cancel, else the
    // entries whose MP3 is to be kept go into `keep`.
    bool AskAboutExistingOutputs(const PreRunOutcome& outcome, std::unordered_set<std::string>* keep);
    void EndEncoding(const RunRecord& record);
    // The run's end: each entry's mark, and the summary with what it offers.
    void MarkRun(const RunRecord& record);
    void ShowSummary(const RunSummary& summary, const RunRecord& record);
    // During a run, asks what becomes of it: stopped now (true), or the program quits when it
    // ends, or nothing (false).
    bool MayQuitDuringRun();
    void ReportLaunchFailure();
    void OpenReadme();
    // Hands `path` to the desktop; where nothing opens it, the alert `alert` says `text`.
    void OpenOrSay(const std::string& path, const QString& alert, const QString& text);
    // The window's size: the one it must have at least, and the one it had when it last closed.
    void RestoreSize(const QRect& frame);
    void KeepSize();
    void AddFolders(const Message& message);

    QWidget* backView = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* encodeButton = nullptr;
    TarnwickProgressWindow* progressWindow = nullptr;
    QMenuBar* menuBar = nullptr;
    FilesList* filesList = nullptr;
    ListDocument* document = nullptr;
    TabView* tabView = nullptr;
    SettingsStore& settings;
    Platform& platform;
    EncodeQueue* queue = nullptr;
    PreRunCheck* preRunCheck = nullptr;
    QTimer* clock = nullptr; // the time line moves on while an encoder says nothing
    bool closed = false;
    bool quitWhenRunEnds = false;
    // The unsaved list's question was answered when quitting at the run's end was chosen.
    bool listSettled = false;
    bool askingAboutList = false;     // that question is open
    std::vector<QAction*> runBlocked; // menu items that would change the list
    bool stoppingToQuit = false;
    bool unattended = false;
    std::string runEncoder; // what the run started, to say why it could not
};
