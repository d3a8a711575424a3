// The operating system services Tarnwick relies on beyond windows and controls. One interface,
// so the logic states what it needs; LinuxPlatform provides it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class ProcessEvents;

// What installing a file type enters into the desktop's MIME database.
struct MimeTypeDefinition {
    std::string type;                 // e.g. text/x-Tarnwick-list
    std::string description;          // short and long description alike
    std::string extension;            // without the dot, e.g. twl
    std::string subClassOf;           // e.g. text/plain
    std::string iconName;             // e.g. text-x-Tarnwick-list
    std::string icon16Png, icon32Png; // the icons' PNG bytes
    std::string desktopEntryId;       // the preferred application's desktop entry, e.g. x.desktop
    std::string desktopEntry;         // its contents, written when no entry of that id exists
};

class Platform {
public:
    virtual ~Platform() = default;

    // The program that is running (normally /proc/self/exe, resolved).
    virtual std::string ExecutablePath() const = 0;

    // Starts `executable` with exactly `args` (its own path is not among them), standard input
    // from /dev/null, in a session of its own (without `ownSession`, leading a process group of its
    // own in the program's session: it then starts sooner); standard output and error go to `output`, or are
    // inherited when it is -1. `handed`, unless -1, is the one further descriptor it gets, as
    // kHandedDescriptor. Returns 0 and stores the process id, or an errno value when it was not
    // started. Every started process is reaped.
    virtual int Launch(const std::string& executable, const std::vector<std::string>& args, pid_t* pid,
                       int output = -1, int handed = -1, bool ownSession = true) = 0;

    // Each launched process that ends is reaped, then reported by Processes().Ended.
    virtual ProcessEvents& Processes() = 0;

    // Makes a launch ready (arguments as Launch takes them), to be started the moment one of the
    // launched processes `after` ends, before that end is reported and whatever the event loop is
    // doing, while `wanted` (asked then, on another thread) still says so. One at a time: a second
    // replaces the first, which must not have started. `output` and `handed` stay open until it is taken.
    virtual void MakeReady(const std::string& executable, const std::vector<std::string>& args, int output,
                           int handed, bool ownSession, const std::vector<pid_t>& after,
                           std::function<bool()> wanted) = 0;
    // Takes the launch made ready: 0 and its process id when it started (at an end, or now where
    // `start` says so and it had not), its errno when it could not start, -1 when it did not start
    // (or none was ready). Either way nothing is ready after.
    virtual int TakeReady(bool start, pid_t* pid) = 0;

    // Sends SIGKILL to a process this service launched and has not yet reaped, and to every process
    // of its group (it leads one): a wrapper's children end with it. Its
    // end is then reported once the whole group has ended. 0 or an errno.
    virtual int Kill(pid_t pid) = 0;

    // User extended attributes ("name" means user.name). 0, or an errno value: ENODATA for a
    // missing attribute, ENOTSUP where the file system keeps none.
    virtual int ReadAttr(const std::string& path, const std::string& name, std::string* value) const = 0;
    virtual int WriteAttr(const std::string& path, const std::string& name, const std::string& value) = 0;

    // Whether the file may be changed: its file system and permissions allow writing, and its mode
    // lets someone write it. A write-protected file stays as it is, for the superuser too.
    virtual bool IsWritable(const std::string& path) const = 0;

    // A file's MIME type: its user.mime_type attribute, else what the shared MIME database
    // says for its name; empty when neither gives one (folders, unreadable files).
    virtual std::string FileType(const std::string& path) const = 0;
    virtual int SetFileType(const std::string& path, const std::string& type) = 0;

    // Tells the desktop that something happened (a notification), and shows a run's progress, 0 to
    // 1, on the program's launcher while `visible`. Neither waits; both do nothing where the
    // desktop offers no such service.
    virtual void Notify(const std::string& summary, const std::string& body) = 0;
    virtual void ShowLauncherProgress(double fraction, bool visible) = 0;

    // Opens a document or a web address with the desktop's default application. False when no
    // opener could be started. The opener may find nothing to open it with only later: then
    // `unopened` is called from the event loop once the opener has ended (and been reaped).
    virtual bool OpenDocument(const std::string& path, std::function<void()> unopened) = 0;
    virtual bool OpenUrl(const std::string& url) = 0;

    // The user's shared MIME database (freedesktop): whether a type is known to it (user or
    // system definitions), and installing or deleting the user-level definition Tarnwick writes.
    // Install and delete return 0 or an errno-like failure status.
    virtual bool IsMimeTypeInstalled(const std::string& type) const = 0;
    virtual int InstallMimeType(const MimeTypeDefinition& definition) = 0;
    virtual int DeleteMimeType(const std::string& type) = 0;
};

// The one instance the program uses; the application object hands it to whatever needs it.
Platform& ThePlatform();
