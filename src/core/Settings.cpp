#include "core/Settings.h"

#include "platform/PathEncoding.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Links are not resolved, so a program started through a link looks beside the link.
// "/a/b/../tarnwick" gives "/a/gogo".
std::string DefaultGogoLocation(const std::string& executablePath)
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::absolute(executablePath, error);
    if (error)
        executable = executablePath;
    return (executable.lexically_normal().parent_path() / "gogo").string();
}

// Bytes after the first NUL are dropped, and a NUL in front gives an empty location, not the
// fallback. A short value without a NUL is accepted whole.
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

// Takes exactly one byte, 0 or 1; a text "1" or an empty value gives the fallback.
bool DecodeBool(int readStatus, const std::string& bytes, bool fallback)
{
    if (readStatus != 0 || bytes.size() != 1 || (bytes[0] != 0 && bytes[0] != 1))
        return fallback;
    return bytes[0] == 1;
}

namespace {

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

// Whether the user's folder holds any of the settings that could live on the executable.
bool HoldsSettings(const std::string& folder)
{
    if (folder.empty())
        return false;
    for (const SettingRow& row : kSettingRows) {
        if (row.home == SettingHome::Executable && QFile::exists(InFolder(folder, row.name)))
            return true;
    }
    return false;
}

std::string Flag(bool value)
{
    // The explicit length keeps the zero byte, which a string built from a C literal would lose.
    return std::string(1, value ? '\1' : '\0');
}

// A row's value as stored.
std::string Encoded(const SettingRow& row, const Settings& settings)
{
    if (const auto* text = std::get_if<std::string Settings::*>(&row.member))
        return settings.**text + '\0';
    return Flag(settings.*std::get<bool Settings::*>(row.member));
}

bool Same(const SettingRow& row, const Settings& a, const Settings& b)
{
    return std::visit([&](auto member) { return a.*member == b.*member; }, row.member);
}

// Decodes `bytes` read with `status` into the row's member, which keeps its value (the fallback)
// when they do not decode. Answers whether they did: the decoder fell back where another fallback
// gives another value.
bool Decode(const SettingRow& row, int status, const std::string& bytes, Settings* settings)
{
    if (const auto* text = std::get_if<std::string Settings::*>(&row.member)) {
        const std::string fallback = settings->**text;
        settings->** text = DecodeLocation(status, bytes, fallback);
        return DecodeLocation(status, bytes, fallback + '\1') == settings->**text;
    }
    bool& flag = settings->*std::get<bool Settings::*>(row.member);
    const bool fallback = flag;
    flag = DecodeBool(status, bytes, fallback);
    return DecodeBool(status, bytes, !fallback) == flag;
}

// The rows in which `now` differs from `before` (all of them without `before`).
std::vector<const SettingRow*> Changed(const Settings& now, const Settings* before)
{
    std::vector<const SettingRow*> changed;
    for (const SettingRow& row : kSettingRows) {
        if (!before || !Same(row, now, *before))
            changed.push_back(&row);
    }
    return changed;
}

bool IsInstalledCopy(const std::string& executable, Prefixes installed)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(executable, error);
    const std::string resolved = error ? executable : path.string();
    for (std::string_view prefix : installed) {
        if (resolved.starts_with(prefix))
            return true;
    }
    return false;
}

// Whether each setting's file in `folder` can be replaced, as WriteUserFile replaces it: a new file
// can be made there, and nothing at a setting's name refuses to give way (a folder, which a
// rename cannot replace; a file made immutable or append-only, which even root cannot).
bool FolderTakesSettings(const std::string& folder)
{
    const std::string probe = folder + "/.tarnwick-probe-" + std::to_string(getpid());
    const int made = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0 && errno != EEXIST)
        return false;
    if (made >= 0) {
        close(made);
        unlink(probe.c_str());
    }
    for (const SettingRow& row : kSettingRows) {
        const std::string path = folder + "/" + row.name;
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            return false;
        if (!S_ISREG(status.st_mode))
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        int flags = 0;
        const bool fixed =
            fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
        if (fd >= 0)
            close(fd);
        if (fixed)
            return false;
    }
    return true;
}

} // namespace

std::string UserSettingsFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return ToPath(config) + "/tarnwick";
}

Settings DefaultSettings(const std::string& executable)
{
    Settings settings;
    for (const SettingRow& row : kSettingRows) {
        if (const auto* text = std::get_if<std::string Settings::*>(&row.member)) {
            const char* fallback = std::get<const char*>(row.fallback);
            settings.** text = fallback ? fallback : DefaultGogoLocation(executable);
        } else
            settings.*std::get<bool Settings::*>(row.member) = std::get<bool>(row.fallback);
    }
    return settings;
}

bool ExecutableKeepsSettings(const Platform& platform, const std::string& executable, Prefixes installed)
{
    struct stat status {};
    if (stat(executable.c_str(), &status) != 0 || status.st_uid != geteuid())
        return false;
    return !IsInstalledCopy(executable, installed) && platform.IsWritable(executable);
}

Settings ReadSettings(const Platform& platform, const std::string& executable, const std::string& userFolder)
{
    // Each value: the user's file over the executable's attribute over the default.
    Settings settings = DefaultSettings(executable);
    for (const SettingRow& row : kSettingRows) {
        std::string bytes;
        if (row.home == SettingHome::Executable)
            Decode(row, platform.ReadAttr(executable, row.name, &bytes), bytes, &settings);
        if (!userFolder.empty()) {
            std::string own;
            const int status = ReadUserFile(userFolder, row.name, &own);
            // A file that holds no value is said, not silently passed over.
            if (!Decode(row, status, own, &settings) && status == 0)
                NoteUnusableFile(ToPath(InFolder(userFolder, row.name)));
        }
    }
    return settings;
}

void WriteSettings(Platform& platform, const std::string& executable, const Settings& settings)
{
    if (!platform.IsWritable(executable))
        return;
    // Each outcome is ignored: what can be stored is stored.
    for (const SettingRow* row : Changed(settings, nullptr)) {
        if (row->home == SettingHome::Executable)
            platform.WriteAttr(executable, row->name, Encoded(*row, settings));
    }
}

bool WriteChangedSettings(Platform& platform, const std::string& executable, const Settings& before,
                          const Settings& now, const std::string& userFolder, Prefixes installed)
{
    std::vector<const SettingRow*> changed = Changed(now, &before);
    if (changed.empty())
        return true;
    std::vector<const SettingRow*> own;
    std::erase_if(changed, [&own](const SettingRow* row) {
        if (row->home != SettingHome::UserFolder)
            return false;
        own.push_back(row);
        return true;
    });
    bool onExecutable = !changed.empty() && ExecutableKeepsSettings(platform, executable, installed) &&
                        !HoldsSettings(userFolder);
    if (onExecutable) {
        for (const SettingRow* row : changed)
            onExecutable = platform.WriteAttr(executable, row->name, Encoded(*row, now)) == 0 && onExecutable;
        if (!onExecutable && userFolder.empty())
            return false;
        // Where the executable took some and refused others, all of them go to the user's folder,
        // which is read first.
        if (onExecutable)
            changed.clear();
    }
    changed.insert(changed.end(), own.begin(), own.end());
    if (changed.empty())
        return true;
    if (userFolder.empty() || !QDir().mkpath(FromPath(userFolder)))
        return false;
    bool stored = true;
    for (const SettingRow* row : changed)
        stored = WriteUserFile(userFolder, row->name, Encoded(*row, now)) && stored;
    return stored;
}

bool SettingsCanBeKept(const Platform& platform, const std::string& executable, const std::string& userFolder,
                       Prefixes installed)
{
    std::string ignored;
    // A file system without extended attributes says so to any read.
    if (ExecutableKeepsSettings(platform, executable, installed) && !HoldsSettings(userFolder) &&
        platform.ReadAttr(executable, kGogoLocationAttr, &ignored) != ENOTSUP)
        return true;
    if (userFolder.empty() || !QDir().mkpath(FromPath(userFolder)))
        return false;
    return FolderTakesSettings(userFolder);
}
