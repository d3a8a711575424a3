#include "platform/FileSystemKind.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/statfs.h>

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseblkMagic = 0x65735546;

// exFAT through FUSE shows as "fuseblk": its kind is in the mount table.
bool FuseMountIsExfat(const std::string& folder)
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line, best, bestType;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, word;
        fields >> id >> parent >> device >> root >> point;
        while (fields >> word && word != "-") {
        }
        std::string type;
        fields >> type;
        const bool inside = folder == point ||
                            (folder.compare(0, point.size(), point) == 0 &&
                             (point == "/" || (folder.size() > point.size() && folder[point.size()] == '/')));
        if (inside && point.size() >= best.size()) {
            best = point;
            bestType = type;
        }
    }
    return bestType == "fuseblk.exfat" || bestType == "fuse.exfat" || bestType == "exfat";
}

} // namespace

bool OnFatFileSystem(const std::string& folder)
{
    std::string place = folder;
    struct statfs status;
    while (statfs(place.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        const size_t slash = place.find_last_of('/');
        if (slash == std::string::npos || place == "/")
            return false;
        place = slash == 0 ? std::string("/") : place.substr(0, slash);
    }
    const long type = long(status.f_type);
    if (type == kMsdosMagic || type == kExfatMagic)
        return true;
    return type == kFuseblkMagic && FuseMountIsExfat(place);
}
