#include "core/Settings.h"

#include "platform/Platform.h"

#include <filesystem>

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

bool ReadBool(const Platform& platform, const std::string& executable, const char* name, bool fallback)
{
    std::string bytes;
    const int status = platform.ReadAttr(executable, name, &bytes);
    return DecodeBool(status, bytes, fallback);
}

} // namespace

Settings ReadSettings(const Platform& platform, const std::string& executable)
{
    const Settings defaults;
    Settings settings;
    std::string bytes;
    const int status = platform.ReadAttr(executable, kGogoLocationAttr, &bytes);
    settings.gogoLocation = DecodeLocation(status, bytes, DefaultGogoLocation(executable));
    settings.dontCloseOnAdd = ReadBool(platform, executable, kDontCloseOnAddAttr, defaults.dontCloseOnAdd);
    settings.dontClearOnOpen = ReadBool(platform, executable, kDontClearOnOpenAttr, defaults.dontClearOnOpen);
    settings.selfRegisterMimeType =
        ReadBool(platform, executable, kSelfRegisterMimeTypeAttr, defaults.selfRegisterMimeType);
    return settings;
}

namespace {

void Store(Platform& platform, const std::string& executable, const Settings& settings,
           const Settings* before)
{
    if (!platform.IsWritable(executable))
        return;
    const auto flag = [](bool value) { return std::string(1, value ? '\1' : '\0'); };
    // Each outcome is ignored: what can be stored is stored.
    if (!before || before->gogoLocation != settings.gogoLocation)
        platform.WriteAttr(executable, kGogoLocationAttr, settings.gogoLocation + '\0');
    if (!before || before->dontCloseOnAdd != settings.dontCloseOnAdd)
        platform.WriteAttr(executable, kDontCloseOnAddAttr, flag(settings.dontCloseOnAdd));
    if (!before || before->dontClearOnOpen != settings.dontClearOnOpen)
        platform.WriteAttr(executable, kDontClearOnOpenAttr, flag(settings.dontClearOnOpen));
    if (!before || before->selfRegisterMimeType != settings.selfRegisterMimeType)
        platform.WriteAttr(executable, kSelfRegisterMimeTypeAttr, flag(settings.selfRegisterMimeType));
}

} // namespace

void WriteSettings(Platform& platform, const std::string& executable, const Settings& settings)
{
    Store(platform, executable, settings, nullptr);
}

void WriteChangedSettings(Platform& platform, const std::string& executable, const Settings& before,
                          const Settings& now)
{
    Store(platform, executable, now, &before);
}
