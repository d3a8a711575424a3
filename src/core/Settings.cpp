#include "core/Settings.h"

#include "platform/PathEncoding.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string DefaultGogoLocation(const std::string& executablePath)
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::absolute(executablePath, error);
    if (error)
        executable = executablePath;
    return (executable.lexically_normal().parent_path() / "gogo").string();
}

std::string DecodeLocation(int readStatus, const std::string& bytes, const std::string& fallback)
{
    if (readStatus != 0)
        return fallback;
    const std::string read = bytes.substr(0, kGogoLocationBytes);
    const size_t end = read.find('\0');
    if (end != std::string::npos)
        return read.substr(0, end);
    // A full buffer without its NUL is not a location we can trust.
    if (read.size() == kGogoLocationBytes)
        return fallback;
    return read;
}

bool DecodeBool(int readStatus, const std::string& bytes, bool fallback)
{
    if (readStatus != 0 || bytes.size() != 1 || (bytes[0] != 0 && bytes[0] != 1))
        return fallback;
    return bytes[0] == 1;
}

namespace {

constexpr const char* kNames[] = {kGogoLocationAttr, kDontCloseOnAddAttr, kDontClearOnOpenAttr,
                                  kSelfRegisterMimeTypeAttr};

QString InFolder(const std::string& folder, const char* name)
{
    return FromPath(folder) + QLatin1Char('/') + QLatin1String(name);
}

// 0 and the file's bytes (a few kilobytes at most: no setting is longer), or an errno value. A
// file that is no setting's (a FIFO, a device, anything longer) is skipped, and the user told.
int ReadUserFile(const std::string& folder, const char* name, std::string* bytes)
{
    RegularRead read = ReadRegularFile(ToPath(InFolder(folder, name)), 4 * kGogoLocationBytes);
    switch (read.outcome) {
    case RegularRead::Read:
        *bytes = std::move(read.bytes);
        return 0;
    case RegularRead::Missing:
        return ENOENT;
    default:
        return read.error ? read.error : EINVAL;
    }
}

bool WriteUserFile(const std::string& folder, const char* name, const std::string& bytes)
{
    // Written whole or not at all: a program that dies on the way leaves the value it had.
    return ReplaceFile(ToPath(InFolder(folder, name)), bytes) == 0;
}

bool HoldsSettings(const std::string& folder)
{
    if (folder.empty())
        return false;
    for (const char* name : kNames) {
        if (QFile::exists(InFolder(folder, name)))
            return true;
    }
    return false;
}

bool Unlike(bool value)
{
    return !value;
}

std::string Unlike(const std::string& value)
{
    return value + '\1';
}

// A value: the user's file, else the executable's attribute; each read decoded by `decode` with
// the next one's value as its fallback.
template <typename T, typename Decode>
T ReadValue(const Platform& platform, const std::string& executable, const std::string& folder,
            const char* name, const T& fallback, Decode decode)
{
    std::string bytes;
    const int status = platform.ReadAttr(executable, name, &bytes);
    const T fromExecutable = decode(status, bytes, fallback);
    if (folder.empty())
        return fromExecutable;
    std::string own;
    const int ownStatus = ReadUserFile(folder, name, &own);
    const T value = decode(ownStatus, own, fromExecutable);
    // A file that holds no value is said, not silently passed over: the decoder fell back when
    // another fallback gives another value.
    if (ownStatus == 0 && decode(ownStatus, own, Unlike(fromExecutable)) != value)
        NoteUnusableFile(ToPath(InFolder(folder, name)));
    return value;
}

std::string Flag(bool value)
{
    return std::string(1, value ? '\1' : '\0');
}

// The values in which `now` differs from `before` (all of them without `before`), as stored.
std::vector<std::pair<const char*, std::string>> Changed(const Settings& now, const Settings* before)
{
    std::vector<std::pair<const char*, std::string>> changed;
    if (!before || before->gogoLocation != now.gogoLocation)
        changed.emplace_back(kGogoLocationAttr, now.gogoLocation + '\0');
    if (!before || before->dontCloseOnAdd != now.dontCloseOnAdd)
        changed.emplace_back(kDontCloseOnAddAttr, Flag(now.dontCloseOnAdd));
    if (!before || before->dontClearOnOpen != now.dontClearOnOpen)
        changed.emplace_back(kDontClearOnOpenAttr, Flag(now.dontClearOnOpen));
    if (!before || before->selfRegisterMimeType != now.selfRegisterMimeType)
        changed.emplace_back(kSelfRegisterMimeTypeAttr, Flag(now.selfRegisterMimeType));
    return changed;
}

bool IsInstalledCopy(const std::string& executable)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(executable, error);
    const std::string resolved = error ? executable : path.string();
    for (const char* prefix : {"/usr/", "/opt/", "/bin/", "/sbin/", "/lib/", "/lib64/"}) {
        if (resolved.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

std::string UserSettingsFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return ToPath(config) + "/tarnwick";
}

bool ExecutableKeepsSettings(const Platform& platform, const std::string& executable)
{
    struct stat status {};
    if (stat(executable.c_str(), &status) != 0 || status.st_uid != geteuid())
        return false;
    return !IsInstalledCopy(executable) && platform.IsWritable(executable);
}

Settings ReadSettings(const Platform& platform, const std::string& executable, const std::string& userFolder)
{
    const Settings defaults;
    Settings settings;
    settings.gogoLocation = ReadValue(platform, executable, userFolder, kGogoLocationAttr,
                                      DefaultGogoLocation(executable), DecodeLocation);
    settings.dontCloseOnAdd =
        ReadValue(platform, executable, userFolder, kDontCloseOnAddAttr, defaults.dontCloseOnAdd, DecodeBool);
    settings.dontClearOnOpen = ReadValue(platform, executable, userFolder, kDontClearOnOpenAttr,
                                         defaults.dontClearOnOpen, DecodeBool);
    settings.selfRegisterMimeType = ReadValue(platform, executable, userFolder, kSelfRegisterMimeTypeAttr,
                                              defaults.selfRegisterMimeType, DecodeBool);
    return settings;
}

void WriteSettings(Platform& platform, const std::string& executable, const Settings& settings)
{
    if (!platform.IsWritable(executable))
        return;
    // Each outcome is ignored: what can be stored is stored.
    for (const auto& [name, bytes] : Changed(settings, nullptr))
        platform.WriteAttr(executable, name, bytes);
}

bool WriteChangedSettings(Platform& platform, const std::string& executable, const Settings& before,
                          const Settings& now, const std::string& userFolder)
{
    const auto changed = Changed(now, &before);
    if (changed.empty())
        return true;
    bool onExecutable = ExecutableKeepsSettings(platform, executable) && !HoldsSettings(userFolder);
    if (onExecutable) {
        for (const auto& [name, bytes] : changed)
            onExecutable = platform.WriteAttr(executable, name, bytes) == 0 && onExecutable;
        if (onExecutable || userFolder.empty())
            return onExecutable;
    }
    // Where the executable took some and refused others, all of them go to the user's folder, which
    // is read first.
    if (userFolder.empty() || !QDir().mkpath(FromPath(userFolder)))
        return false;
    bool stored = true;
    for (const auto& [name, bytes] : changed)
        stored = WriteUserFile(userFolder, name, bytes) && stored;
    return stored;
}

bool SettingsCanBeKept(const Platform& platform, const std::string& executable, const std::string& userFolder)
{
    std::string ignored;
    // A file system without extended attributes says so to any read.
    if (ExecutableKeepsSettings(platform, executable) && !HoldsSettings(userFolder) &&
        platform.ReadAttr(executable, kGogoLocationAttr, &ignored) != ENOTSUP)
        return true;
    if (userFolder.empty() || !QDir().mkpath(FromPath(userFolder)))
        return false;
    return access(userFolder.c_str(), W_OK | X_OK) == 0;
}
