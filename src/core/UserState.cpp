#include "core/UserState.h"

#include "core/Settings.h"
#include "platform/PathEncoding.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <filesystem>

namespace {

const QString kRecentKey = QStringLiteral("RecentLists");
const QString kWidthKey = QStringLiteral("MainWindow/Width");
const QString kHeightKey = QStringLiteral("MainWindow/Height");

// The file is named, never the per-application default, which Qt fixes at its first use while the
// configuration folder may change (a test, a program run with another environment).
QString StorePath()
{
    return QString::fromStdString(UserStateFile());
}

// Paths are bytes: a QByteArray keeps any of them exactly, where a QString would not.
std::vector<std::string> ReadRecent(QSettings& store)
{
    std::vector<std::string> recent;
    for (const QVariant& value : store.value(kRecentKey).toList()) {
        const QByteArray path = value.toByteArray();
        if (!path.isEmpty() && recent.size() < kRecentListCount)
            recent.push_back(path.toStdString());
    }
    return recent;
}

} // namespace

std::string UserStateFile()
{
    return UserSettingsFolder() + "/state.conf";
}

void MoveOldUserState()
{
    const std::string config = ToPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (config.empty())
        return;
    namespace fs = std::filesystem;
    const fs::path oldFolder = fs::path(config) / "Tarnwick";
    const fs::path oldFile = oldFolder / "state.conf";
    const fs::path newFile = UserStateFile();
    std::error_code error;
    // On a file system that ignores case the two folders are one.
    if (!fs::is_regular_file(oldFile, error) || fs::exists(newFile, error) ||
        fs::equivalent(oldFolder, newFile.parent_path(), error))
        return;
    fs::create_directories(newFile.parent_path(), error);
    fs::rename(oldFile, newFile, error);
    if (!error)
        fs::remove(oldFolder, error); // only when nothing else is left in it
}

std::vector<std::string> WithRecentList(std::vector<std::string> recent, const std::string& path)
{
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentListCount)
        recent.resize(kRecentListCount);
    return recent;
}

std::vector<std::string> RecentLists()
{
    QSettings store(StorePath(), QSettings::IniFormat);
    return ReadRecent(store);
}

std::vector<std::string> ExistingRecentLists()
{
    std::vector<std::string> recent = RecentLists();
    std::erase_if(recent, [](const std::string& path) {
        std::error_code error;
        return !std::filesystem::is_regular_file(path, error);
    });
    return recent;
}

void NoteRecentList(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return;
    QSettings store(StorePath(), QSettings::IniFormat);
    store.sync();
    QVariantList values;
    for (const std::string& recent : WithRecentList(ReadRecent(store), path))
        values.push_back(QByteArray::fromStdString(recent));
    store.setValue(kRecentKey, values);
}

std::optional<std::pair<int, int>> SavedWindowSize()
{
    QSettings store(StorePath(), QSettings::IniFormat);
    bool wide = false;
    bool high = false;
    const int width = store.value(kWidthKey).toInt(&wide);
    const int height = store.value(kHeightKey).toInt(&high);
    if (!wide || !high || width <= 0 || height <= 0)
        return std::nullopt;
    return std::make_pair(width, height);
}

void SaveWindowSize(int width, int height)
{
    QSettings store(StorePath(), QSettings::IniFormat);
    store.setValue(kWidthKey, width);
    store.setValue(kHeightKey, height);
}
