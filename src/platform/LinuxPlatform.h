// The platform services on Linux: processes followed by pidfds, user extended attributes, the
// freedesktop MIME database, and the desktop's opener. Launched processes are waited for and reaped
// on a thread of their own, which reports each end to the event loop and may start the launch made
// ready at once, so that the next encoder never waits for the window.
#pragma once

#include "platform/Platform.h"
#include "platform/ProcessEvents.h"

#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DesktopNotices;

class LinuxPlatform : public QObject, public Platform {
    Q_OBJECT
public:
    // The one instance. It lives until the process ends and is never destroyed, so processes it
    // started are neither killed nor waited for when the program quits.
    static LinuxPlatform& Instance();

    // Makes ExecutablePath report `path` (tests point it at a file of their own); empty restores
    // the running executable.
    void OverrideExecutablePath(std::string path);

    // Documents and web addresses go to `xdg-open`, which is started, followed and reaped like an
    // encoder, so that its failure to find a program is heard (detached, it would be lost). It is
    // also what the desktop's portal is reached through inside a sandbox. Tests may put a
    // recorder here instead; an empty function restores xdg-open.
    using Opener = std::function<bool(const QUrl& url)>;
    void SetOpener(Opener opener);

    std::string ExecutablePath() const override;

    // An end names the executable as it resolved at launch (links followed), so it matches
    // a location whose links were traversed.
    int Launch(const std::string& executable, const std::vector<std::string>& args, pid_t* pid,
               int output = -1, int handed = -1, bool ownSession = true) override;
    ProcessEvents& Processes() override { return processes; }
    void MakeReady(const std::string& executable, const std::vector<std::string>& args, int output,
                   int handed, bool ownSession, const std::vector<pid_t>& after,
                   std::function<bool()> wanted) override;
    int TakeReady(bool start, pid_t* pid) override;
    int Kill(pid_t pid) override;

    int ReadAttr(const std::string& path, const std::string& name, std::string* value) const override;
    int WriteAttr(const std::string& path, const std::string& name, const std::string& value) override;
    bool IsWritable(const std::string& path) const override;

    std::string FileType(const std::string& path) const override;
    int SetFileType(const std::string& path, const std::string& type) override;

    void Notify(const std::string& summary, const std::string& body) override;
    void ShowLauncherProgress(double fraction, bool visible) override;

    bool OpenDocument(const std::string& path, std::function<void()> unopened) override;
    bool OpenUrl(const std::string& url) override;

    bool IsMimeTypeInstalled(const std::string& type) const override;
    int InstallMimeType(const MimeTypeDefinition& definition) override;
    int DeleteMimeType(const std::string& type) override;

private:
    struct Child {
        pid_t pid = 0;
        int pidfd = -1;
        std::string executable;
        bool notify = true;
        bool killed = false; // its process group was sent SIGKILL
        // While the killed leader has ended but others of its group have not: when to look again,
        // and how long to wait after that.
        std::chrono::steady_clock::time_point lookAgain;
        int lookAfterMs = 0;
        std::function<void(int exitStatus)> exited; // told after the reap, from the event loop
    };
    struct Ready {
        std::string executable;
        std::string resolved; // as its end will name it
        std::vector<std::string> args;
        int output = -1;
        int handed = -1;
        bool ownSession = true;
        std::vector<pid_t> after;
        std::function<bool()> wanted;
        bool tried = false; // started, or its start failed with `status`
        int status = -1;
        pid_t pid = 0;
    };

    LinuxPlatform() = default;
    ~LinuxPlatform() override;

    int Spawn(const std::string& executable, const std::vector<std::string>& args, bool searchPath,
              bool notify, int output, pid_t* pid, int handed = -1, bool ownSession = true,
              std::function<void(int)> exited = {});
    // Enters a started process in the table and hands its pidfd to the waiting thread (started
    // with the first). With `lock` held.
    int Follow(pid_t pid, const std::string& executable, bool notify, std::function<void(int)> exited);
    // Starts the launch made ready. With `lock` held.
    void StartReadyLocked();
    // The waiting thread: reaps what ended and reports it.
    void Wait();
    // Reaps `pid` if it has ended and, for a killed one, its group with it; answers whether it did.
    bool Reap(pid_t pid);
    bool Open(const QUrl& url, std::function<void()> unopened);

    std::unique_ptr<DesktopNotices> notices;
    std::string executableOverride;
    Opener opener;
    ProcessEvents processes;
    std::mutex lock; // the table and the ready launch, between the event loop and the waiting thread
    std::map<pid_t, std::unique_ptr<Child>> children;
    std::unique_ptr<Ready> ready;
    int epoll = -1; // the pidfds the waiting thread waits on
    std::thread waiter;
};
