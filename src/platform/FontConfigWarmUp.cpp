#include "FontConfigWarmUp.h"

#include "platform/RegularFile.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sched.h>
#include <string>
#include <unistd.h>

namespace {

void* LoadFontConfiguration(void*)
{
    FcInit();
    return nullptr;
}

// Which entries of a folder fontconfig reads.
enum class Reads {
    Configuration, // [0-9]*.conf, as the desktop's conf.d includes them; a folder among them is read too
    Caches,        // its cache files, <hash>-<arch>.cache-<version>
    Fonts,         // every entry but dot files, folders to any depth
};

bool Wanted(Reads reads, const char* name)
{
    switch (reads) {
    case Reads::Configuration: {
        const size_t length = std::strlen(name);
        return name[0] >= '0' && name[0] <= '9' && length > 5 && std::strcmp(name + length - 5, ".conf") == 0;
    }
    case Reads::Caches:
        return std::strstr(name, ".cache-") != nullptr;
    case Reads::Fonts:
        return name[0] != '.';
    }
    return false;
}

// Notes every entry fontconfig would open under `path` that is neither a regular file nor a
// folder; true when there was none.
bool NothingOdd(const std::string& path, Reads reads, int depth)
{
    const FileKind kind = KindOfFile(path);
    if (kind == FileKind::Other) {
        NoteNotRegularFile(path);
        return false;
    }
    if (kind != FileKind::Folder || depth == 0)
        return true;
    const int folderFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = folderFd < 0 ? nullptr : fdopendir(folderFd);
    if (!folder) {
        if (folderFd >= 0)
            close(folderFd);
        return true;
    }
    bool none = true;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            !Wanted(reads, entry->d_name))
            continue;
        const std::string inner = path + '/' + entry->d_name;
        switch (entry->d_type) {
        case DT_REG:
            break;
        case DT_DIR:
            if (reads != Reads::Caches)
                none = NothingOdd(inner, reads, depth - 1) && none;
            break;
        case DT_LNK:
        case DT_UNKNOWN:
            // A link is followed as fontconfig follows it.
            if (const FileKind innerKind = KindOfFileAt(folderFd, entry->d_name);
                innerKind == FileKind::Other) {
                NoteNotRegularFile(inner);
                none = false;
            } else if (innerKind == FileKind::Folder && reads != Reads::Caches) {
                none = NothingOdd(inner, reads, depth - 1) && none;
            }
            break;
        default:
            NoteNotRegularFile(inner);
            none = false;
            break;
        }
    }
    closedir(folder);
    return none;
}

std::string EnvironmentOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// The user's own files the desktop's font configuration reads at FcInit (the user's configuration,
// fontconfig's caches and the user's fonts, found as fontconfig finds them) are all regular files
// or folders. Anything else is noted for the user: a FIFO there holds FcInit for good, and
// /dev/zero as a configuration file is parsed until memory runs out.
bool UserFontFilesUsable()
{
    const char* homeValue = std::getenv("HOME");
    if (!homeValue)
        return true; // fontconfig then reads no file of the user's
    const std::string home = homeValue;
    const std::string config = EnvironmentOr("XDG_CONFIG_HOME", home + "/.config");
    const std::string cache = EnvironmentOr("XDG_CACHE_HOME", home + "/.cache");
    const std::string data = EnvironmentOr("XDG_DATA_HOME", home + "/.local/share");
    constexpr int deepest = 16;
    bool usable = true;
    for (const std::string& path : {config + "/fontconfig/conf.d", config + "/fontconfig/fonts.conf",
                                    home + "/.fonts.conf.d", home + "/.fonts.conf"})
        usable = NothingOdd(path, Reads::Configuration, deepest) && usable;
    for (const std::string& path : {cache + "/fontconfig", home + "/.fontconfig"})
        usable = NothingOdd(path, Reads::Caches, 1) && usable;
    for (const std::string& path : {data + "/fonts", home + "/.fonts"})
        usable = NothingOdd(path, Reads::Fonts, deepest) && usable;
    return usable;
}

} // namespace

FontConfigWarmUp::FontConfigWarmUp()
{
    // Before anyone calls FcInit, Qt included: with an odd file among the user's own, fontconfig
    // leaves all of them out (the desktop's fonts and settings stay), and the note names the file.
    if (!UserFontFilesUsable())
        FcConfigEnableHome(FcFalse);

    // Left to the scheduler, the thread often starts on the main thread's core, and the two then
    // share it: the display connection took as long as the fonts saved. So it goes to any other
    // core this process may use, and is not started where there is none.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int current = sched_getcpu();
    if (current < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    CPU_CLR(current, &allowed);
    if (CPU_COUNT(&allowed) == 0)
        return;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
    started = pthread_create(&thread, &attributes, LoadFontConfiguration, nullptr) == 0;
    pthread_attr_destroy(&attributes);
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    if (started)
        pthread_join(thread, nullptr);
}
