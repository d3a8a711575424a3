#include "platform/FileSystemKind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseblkMagic = 0x65735546;

std::string DeviceNumber(dev_t device)
{
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Undoes the octal escapes of a mount table field (a space is \040).
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](size_t at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

struct Mount {
    std::string type;
    std::string source;
};

// The mount table's entry for the file system on `device`.
Mount MountOf(dev_t device)
{
    std::ifstream table("/proc/self/mountinfo");
    const std::string number = DeviceNumber(device);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, word;
        fields >> id >> parent >> numbers;
        if (numbers != number)
            continue;
        while (fields >> word && word != "-") {
        }
        Mount mount;
        fields >> mount.type >> mount.source;
        mount.source = Unescaped(mount.source);
        return mount;
    }
    return {};
}

// exFAT names itself in its boot sector: "EXFAT   " after the jump instruction.
bool BootSectorIsExfat(const std::string& node, dev_t device)
{
    const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    char sector[11] = {};
    // Only the device the folder is on: a name in the mount table may have come to mean another.
    const bool exfat = fstat(fd, &status) == 0 && S_ISBLK(status.st_mode) && status.st_rdev == device &&
                       pread(fd, sector, sizeof sector, 0) == ssize_t(sizeof sector) &&
                       std::memcmp(sector + 3, "EXFAT   ", 8) == 0;
    close(fd);
    return exfat;
}

// The kind of the FUSE file system on `device`, a block device FUSE serves.
bool FuseMountIsExfat(dev_t device)
{
    const Mount mount = MountOf(device);
    // A helper that names its kind says it in the type.
    if (mount.type == "fuseblk.exfat" || mount.type == "fuse.exfat")
        return true;
    if (BootSectorIsExfat("/dev/block/" + DeviceNumber(device), device) ||
        (!mount.source.empty() && mount.source[0] == '/' && BootSectorIsExfat(mount.source, device)))
        return true;
    // A device this user may not read: udev read it when it appeared.
    return UdevFileSystemType(device) == "exfat";
}

} // namespace

std::string UdevFileSystemType(dev_t device, const std::string& udevData)
{
    std::ifstream record(udevData + "/b" + DeviceNumber(device));
    constexpr const char* kKey = "E:ID_FS_TYPE=";
    for (std::string line; std::getline(record, line);) {
        if (line.compare(0, std::strlen(kKey), kKey) == 0)
            return line.substr(std::strlen(kKey));
    }
    return {};
}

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
    struct stat where {};
    return type == kFuseblkMagic && stat(place.c_str(), &where) == 0 && FuseMountIsExfat(where.st_dev);
}
