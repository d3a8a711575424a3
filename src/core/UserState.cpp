#include "core/UserState.h"

#include "core/Settings.h"
#include "platform/PathEncoding.h"
#include "platform/RegularFile.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <unistd.h>

namespace {

const QString kRecentKey = QStringLiteral("RecentLists");
const QString kWidthKey = QStringLiteral("MainWindow/Width");
const QString kHeightKey = QStringLiteral("MainWindow/Height");

// The file is named, never the per-application default, which Qt fixes at its first use while the
// configuration folder may change (a test, a program run with another environment).
QString StorePath()
{
    return FromPath(UserStateFile());
}

// Paths are bytes: a QByteArray keeps any of them exactly, where a QString would not.
std::vector<std::string> ReadRecent(QSettings& store)
{
    std::vector<std::string> recent;
    for (const QVariant& value : store.value(kRecentKey).toList()) {
        const QByteArray path = value.toByteArray();
        // A file edited by hand may hold empty or surplus entries; the empty ones are skipped and
        // do not count towards the limit.
        if (!path.isEmpty() && recent.size() < kRecentListCount)
            recent.push_back(path.toStdString());
    }
    return recent;
}

// Five paths and a size: anything much longer is no state of ours.
constexpr size_t kStateLimit = size_t(256) << 10;

// Whether the state file may be handed to QSettings, which opens and reads it itself: it would
// wait on a FIFO for good and read a device without end. Only a regular file of sane length, or
// none, is; anything else is skipped (and the user told once).
bool StoreReadable(RegularRead* read = nullptr)
{
    RegularRead checked = ReadRegularFile(UserStateFile(), kStateLimit);
    const bool readable = checked.outcome == RegularRead::Read || checked.outcome == RegularRead::Missing;
    if (read)
        *read = std::move(checked);
    return readable;
}

// Changes the stored state through `change`: the file as it is (when it parses) goes to a new file
// beside it, QSettings edits that, and it is renamed over the old one. A link at the name is
// replaced, not written through; a file that does not parse is not carried on as it is; one that
// is not a regular file is left alone.
void ChangeStore(const std::function<void(QSettings&)>& change)
{
    RegularRead read;
    if (!StoreReadable(&read) && read.outcome != RegularRead::TooLarge)
        return;
    const std::filesystem::path target = UserStateFile();
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    static std::random_device device;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = (target.parent_path() /
                     ("." + target.filename().string() + "." + std::to_string(device()) + ".tmp"))
                        .string();
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return;
    }
    if (fd < 0)
        return;
    const std::string& old = read.bytes;
    const bool copied = write(fd, old.data(), old.size()) == ssize_t(old.size());
    close(fd);
    bool stored = false;
    if (copied) {
        QSettings store(FromPath(temporary), QSettings::IniFormat);
        if (store.status() == QSettings::FormatError)
            store.clear();
        change(store);
        store.sync();
        // A format error is the old file's, cleared above.
        stored = store.status() != QSettings::AccessError;
    }
    if (!stored || rename(temporary.c_str(), target.c_str()) != 0)
        unlink(temporary.c_str());
}

} // namespace

std::string UserStateFile()
{
    return UserSettingsFolder() + "/state.conf";
}

void MoveOldUserState()
{
    const std::string config =
        ToPath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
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
    // Erasing first keeps the path from appearing twice: a, b, c with c noted becomes c, a, b. A
    // sixth path f before a, b, c, d, e pushes e out.
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentListCount)
        recent.resize(kRecentListCount);
    return recent;
}

std::vector<std::string> RecentLists()
{
    if (!StoreReadable())
        return {};
    QSettings store(StorePath(), QSettings::IniFormat);
    return ReadRecent(store);
}

std::vector<std::string> ExistingRecentLists()
{
    std::vector<std::string> recent = RecentLists();
    std::erase_if(recent, [](const std::string& path) {
        // With an error code the check does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code error;
        return !std::filesystem::is_regular_file(path, error);
    });
    return recent;
}

void NoteRecentList(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return;
    ChangeStore([&path](QSettings& store) {
        QVariantList values;
        for (const std::string& recent : WithRecentList(ReadRecent(store), path))
            values.push_back(QByteArray::fromStdString(recent));
        store.setValue(kRecentKey, values);
    });
}

std::optional<std::pair<int, int>> SavedWindowSize()
{
    if (!StoreReadable())
        return std::nullopt;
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
    ChangeStore([width, height](QSettings& store) {
        store.setValue(kWidthKey, width);
        store.setValue(kHeightKey, height);
    });
}
