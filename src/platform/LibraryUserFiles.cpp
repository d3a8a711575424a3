#include "platform/LibraryUserFiles.h"

#include "platform/RegularFile.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The resources made for the display in place of libX11's own, kept for the life of the process as
// libX11 keeps those it reads (the display never frees a database it was handed).
XrmDatabase madeResources = nullptr;

// The home the X libraries use: $HOME, else the password database's.
std::string Home()
{
    if (const char* home = std::getenv("HOME"))
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// True when `path` is missing, a regular file or a folder (whose read fails at once); otherwise
// noted.
bool Usable(const std::string& path)
{
    if (KindOfFile(path) == FileKind::Other) {
        NoteNotRegularFile(path);
        return false;
    }
    return true;
}

// Every name in the folder at `path` but dot files, each given to `look`; false when `look` said
// false for any.
template <typename Look> bool EveryEntry(const std::string& path, Look look)
{
    DIR* folder = opendir(path.c_str());
    if (!folder)
        return true;
    bool all = true;
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.')
            all = look(path + '/' + entry->d_name) && all;
    closedir(folder);
    return all;
}

// A folder of cursor themes libXcursor would read: each theme's index.theme and cursor files.
bool CursorThemesUsable(const std::string& folder)
{
    return EveryEntry(folder, [](const std::string& theme) {
        if (KindOfFile(theme) != FileKind::Folder)
            return true;
        const bool index = Usable(theme + "/index.theme");
        return EveryEntry(theme + "/cursors", [](const std::string& cursor) { return Usable(cursor); }) &&
               index;
    });
}

// Whether `folder` lies in the home (or is it).
bool InHome(const std::string& folder, const std::string& home)
{
    return !home.empty() && (folder == home || folder.compare(0, home.size() + 1, home + '/') == 0);
}

// libXcursor's search path without the user's own folders that hold an odd file; unchanged when
// there is none. An entry is the user's when it starts with ~ or lies in the home.
void KeepCursorsFromOddFiles(const std::string& home)
{
    const char* set = std::getenv("XCURSOR_PATH");
    const std::string path = set ? set : "~/.icons:/usr/share/icons:/usr/share/pixmaps";
    std::string kept;
    bool dropped = false;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find(':', start), path.size());
        const std::string entry = path.substr(start, end - start);
        start = end + 1;
        std::string folder = entry;
        if (!folder.empty() && folder[0] == '~')
            folder = home + folder.substr(1);
        const bool users = (!entry.empty() && entry[0] == '~') ||
                           (!home.empty() && folder.compare(0, home.size() + 1, home + '/') == 0);
        if (users && !CursorThemesUsable(folder)) {
            dropped = true;
            continue;
        }
        kept += (kept.empty() ? "" : ":") + entry;
    }
    if (dropped)
        setenv("XCURSOR_PATH", kept.c_str(), 1);
}

// The per-host resource file libX11 reads: $XENVIRONMENT, else ~/.Xdefaults-<host>.
std::string HostDefaults(const std::string& home)
{
    if (const char* file = std::getenv("XENVIRONMENT"))
        return file;
    utsname names{};
    uname(&names);
    return home + "/.Xdefaults-" + names.nodename;
}

} // namespace

void KeepLibrariesFromOddUserFiles()
{
    const std::string home = Home();
    // A FIFO or a device holds no cookie: connecting as with no file at all is what it can give.
    const char* authority = std::getenv("XAUTHORITY");
    const std::string authorityFile = authority ? authority : home.empty() ? "" : home + "/.Xauthority";
    if (!authorityFile.empty() && !Usable(authorityFile))
        setenv("XAUTHORITY", "/dev/null", 1);
    KeepCursorsFromOddFiles(home);
    // Qt then reads every MIME folder's packages instead of its cache, and lists only the regular
    // files among them.
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string mimeCache =
        (data && *data ? std::string(data) : home + "/.local/share") + "/mime/mime.cache";
    if (!Usable(mimeCache))
        setenv("QT_NO_MIME_CACHE", "1", 1);
}

void KeepXResourcesFromOddUserFiles(void* display)
{
    auto* dpy = static_cast<Display*>(display);
    if (!dpy)
        return;
    const std::string home = Home();
    const char* managed = XResourceManagerString(dpy);
    const std::string defaults = home + "/.Xdefaults";
    const std::string host = HostDefaults(home);
    // Only ~/.Xdefaults is read when the server holds no resources, as in libX11.
    const bool defaultsUsable = managed || Usable(defaults);
    const bool hostUsable = Usable(host);
    if (defaultsUsable && hostUsable)
        return; // libX11 reads them itself, at the first resource asked
    XrmInitialize();
    XrmDatabase resources = nullptr;
    if (managed)
        resources = XrmGetStringDatabase(managed);
    else if (defaultsUsable)
        resources = XrmGetFileDatabase(defaults.c_str());
    if (hostUsable)
        if (XrmDatabase perHost = XrmGetFileDatabase(host.c_str()))
            XrmMergeDatabases(perHost, &resources);
    if (!resources)
        resources = XrmGetStringDatabase("");
    madeResources = resources;
    XrmSetDatabase(dpy, resources);
}

std::vector<std::string> IconFoldersWithoutOddThemes(const std::vector<std::string>& folders)
{
    const std::string home = Home();
    std::vector<std::string> kept;
    for (const std::string& folder : folders) {
        const bool usable = !InHome(folder, home) || EveryEntry(folder, [](const std::string& theme) {
            return KindOfFile(theme) != FileKind::Folder || Usable(theme + "/index.theme");
        });
        if (usable)
            kept.push_back(folder);
    }
    return kept;
}
