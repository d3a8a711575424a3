#include "core/ListFile.h"

#include "Tarnwick.h"
#include "platform/Platform.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of a folder comment, as it stands after kFolderComment: kept only when it is a path of
// plain names, which stays below whatever folder it is joined to.
bool IsKeptFolder(std::string_view folder)
{
    if (folder.empty() || folder.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = folder.find('/', start);
        const std::string_view name =
            folder.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

// Calls `entry` with each entry of `text`, in order, and `folder` with the folder of each folder
// comment (empty where it names none or none that can be kept).
template <typename Visit, typename Folder> void ForEachLine(std::string_view text, Visit entry, Folder folder)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view line = text.substr(pos, end - pos);
        pos = end;

        line = line.substr(0, line.find('\0'));
        if (line.starts_with(kFolderComment)) {
            line.remove_prefix(kFolderComment.size());
            if (line.ends_with('\n'))
                line.remove_suffix(1);
            if (line.starts_with(' '))
                line.remove_prefix(1);
            folder(IsKeptFolder(line) ? line : std::string_view());
            continue;
        }
        if (line.empty() || line.front() == '\r' || line.front() == '\n' || line.front() == '#')
            continue;
        const size_t separator = line.find(';');
        if (separator == std::string_view::npos || separator == line.size() - 1)
            continue;
        if (line.back() == '\r' || line.back() == '\n')
            line.remove_suffix(1);
        entry(line.substr(separator + 1));
    }
}

template <typename Visit> void ForEachEntry(std::string_view text, Visit entry)
{
    ForEachLine(text, entry, [](std::string_view) {});
}

void AppendFolderLine(std::string& text, const std::string* folder)
{
    text += kFolderComment;
    if (folder) {
        text += ' ';
        text += *folder;
    }
    text += '\n';
}

void AppendEntryLine(std::string& text, const std::string& path)
{
    text += "0;";
    text += path;
    text += '\n';
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// A new, empty file beside `target`, opened for writing; -1 when none can be made there.
int CreateTemporary(const std::string& directory, const std::string& name, std::string* temporary)
{
    static std::atomic<unsigned> serial{0};
    static const unsigned seed = std::random_device{}();
    // Room for the suffix within the file system's name limit.
    const std::string stem = "." + name.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned tag = seed ^ (unsigned(getpid()) << 16) ^ serial.fetch_add(1);
        *temporary = directory + "/" + stem + std::to_string(tag) + ".tmp";
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            // Held until the file is renamed into place: a locked temporary is a save in progress.
            flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return -1;
}

// Removes the temporaries that saves of `name` left behind when they were killed: ours by their
// name, and no longer locked by a living saver.
void RemoveLeftTemporaries(const std::string& directory, const std::string& name)
{
    const std::string stem = "." + name.substr(0, 200) + ".";
    DIR* folder = opendir(directory.c_str());
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        const std::string_view file = entry->d_name;
        if (file.size() <= stem.size() + 4 || file.substr(0, stem.size()) != stem ||
            file.substr(file.size() - 4) != ".tmp")
            continue;
        const std::string_view tag = file.substr(stem.size(), file.size() - stem.size() - 4);
        if (tag.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        const std::string leftover = directory + "/" + std::string(file);
        const int fd = open(leftover.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(leftover.c_str());
        close(fd);
    }
    closedir(folder);
}

} // namespace

std::vector<std::string> ParseListText(std::string_view text, std::vector<std::string>* folders)
{
    // Counted first, so that the collection is allocated once at its final size.
    size_t count = 0;
    ForEachEntry(text, [&count](std::string_view) { ++count; });
    std::vector<std::string> entries;
    entries.reserve(count);
    if (!folders) {
        ForEachEntry(text, [&entries](std::string_view path) { entries.emplace_back(path); });
        return entries;
    }
    folders->clear();
    folders->reserve(count);
    std::string_view current;
    ForEachLine(
        text,
        [&](std::string_view path) {
            entries.emplace_back(path);
            folders->emplace_back(current);
        },
        [&current](std::string_view folder) { current = folder; });
    return entries;
}

std::string ResolveListEntry(const std::string& entry, const std::string& folder)
{
    if (entry.empty() || entry.front() == '/')
        return entry;
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + entry;
}

std::vector<size_t> UnsavableEntries(const std::vector<std::string>& paths)
{
    std::vector<size_t> unsavable;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (path.find_first_of(std::string_view("\n\0", 2)) != std::string::npos ||
            (!path.empty() && path.front() != '/'))
            unsavable.push_back(i);
    }
    return unsavable;
}

namespace {

// The whole content of an open regular file, or an errno value.
int ReadAll(int fd, size_t sizeHint, std::string* text)
{
    // One byte more than the file holds, so that a file that has not grown ends in one pass.
    text->resize(sizeHint + 1);
    size_t filled = 0;
    for (;;) {
        if (filled == text->size())
            text->resize(text->size() * 2);
        const ssize_t got = read(fd, text->data() + filled, text->size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        filled += size_t(got);
    }
    text->resize(filled);
    return 0;
}

} // namespace

int ReadListFile(const std::string& path, std::vector<std::string>* entries, AddedFolders* added)
{
    // Non-blocking, so that opening a pipe without a writer cannot hang the program.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat info;
    int status = 0;
    std::string text;
    if (fstat(fd, &info) != 0)
        status = errno;
    else if (S_ISDIR(info.st_mode))
        status = EISDIR;
    else if (!S_ISREG(info.st_mode))
        status = EINVAL;
    // A file too large to hold is one that cannot be read, not a reason to stop.
    try {
        if (status == 0)
            status = ReadAll(fd, size_t(info.st_size), &text);
    } catch (const std::bad_alloc&) {
        status = ENOMEM;
    }
    close(fd);
    if (status != 0)
        return status;
    try {
        // Most lists hold no folder comment: looked for once, they cost no folder for each entry.
        std::vector<std::string> folders;
        const bool withFolders = added && text.find(kFolderComment) != std::string::npos;
        std::vector<std::string> parsed = ParseListText(text, withFolders ? &folders : nullptr);
        std::error_code error;
        const std::string folder = std::filesystem::absolute(path, error).parent_path().string();
        for (std::string& entry : parsed) {
            if (!entry.empty() && entry.front() != '/')
                entry = ResolveListEntry(entry, folder);
        }
        AddedFolders read;
        for (size_t i = 0; i < folders.size(); ++i) {
            if (!folders[i].empty())
                read[parsed[i]] = std::move(folders[i]);
        }
        *entries = std::move(parsed);
        if (added)
            *added = std::move(read);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    return 0;
}

bool LooksLikeListFile(const std::string& path)
{
    constexpr std::string_view kExtension = ".twl";
    if (path.size() <= kExtension.size())
        return false;
    const std::string_view tail = std::string_view(path).substr(path.size() - kExtension.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != kExtension[i])
            return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info;
    char buffer[4096];
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        do
            got = read(fd, buffer, sizeof buffer);
        while (got < 0 && errno == EINTR);
    }
    close(fd);
    if (got <= 0)
        return false;
    std::string_view line(buffer, size_t(got));
    // Editors on other systems begin a text file with a byte order mark.
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    line = line.substr(0, line.find('\n'));
    if (line.find('\0') != std::string_view::npos)
        return false;
    if (!line.empty() && line.front() == '#')
        return true;
    bool entry = false;
    ForEachEntry(line, [&entry](std::string_view) { entry = true; });
    return entry;
}

ListSaveResult SaveListFile(Platform& platform, const std::string& path,
                            const std::vector<std::string>& paths, const AddedFolders& added)
{
    // Checked before anything is touched: a line that reads back as another entry loses data.
    if (!UnsavableEntries(paths).empty())
        return ListSaveResult::Unsavable;

    // A link is followed to the file it names; the link itself stays.
    std::string target = path;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            char* resolved = realpath(path.c_str(), nullptr);
            if (!resolved)
                return ListSaveResult::OpenError;
            target = resolved;
            std::free(resolved);
        }
    } else if (errno != ENOENT) {
        return ListSaveResult::OpenError;
    }

    const bool exists = stat(target.c_str(), &info) == 0;
    // Only a list may be replaced, and only where the list itself may be written: a writable folder
    // is no licence to swap in a new file for one this user may not change.
    if (exists && (!S_ISREG(info.st_mode) || !platform.IsWritable(target)))
        return ListSaveResult::OpenError;

    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : target.substr(0, slash);
    if (name.empty())
        return ListSaveResult::OpenError;

    std::string temporary;
    const int fd = CreateTemporary(directory, name, &temporary);
    if (fd < 0)
        return ListSaveResult::OpenError;
    auto fail = [fd, &temporary](ListSaveResult result) {
        close(fd);
        unlink(temporary.c_str());
        return result;
    };
    // The replacement keeps the permissions of the list it replaces.
    if (exists && fchmod(fd, info.st_mode & 07777) != 0)
        return fail(ListSaveResult::OpenError);

    // Written in pieces, so that a long list needs no second copy of itself in memory.
    constexpr size_t kChunk = size_t(1) << 20;
    std::string buffer;
    buffer.reserve(kChunk + 4096);
    buffer += kListHeader;
    const std::string* written = nullptr; // the folder the last comment gave
    for (const std::string& entry : paths) {
        if (!added.empty()) {
            const auto found = added.find(entry);
            const std::string* folder =
                found != added.end() && IsKeptFolder(found->second) ? &found->second : nullptr;
            if (folder != written && (!folder || !written || *folder != *written)) {
                AppendFolderLine(buffer, folder);
                written = folder;
            }
        }
        AppendEntryLine(buffer, entry);
        if (buffer.size() >= kChunk) {
            if (!WriteAll(fd, buffer.data(), buffer.size()))
                return fail(ListSaveResult::WriteError);
            buffer.clear();
        }
    }
    if (!WriteAll(fd, buffer.data(), buffer.size()))
        return fail(ListSaveResult::WriteError);

    // The type goes on before the rename: attributes belong to the file that ends up in place.
    platform.SetFileType(temporary, LIST_MIME_TYPE);
    if (fsync(fd) != 0)
        return fail(ListSaveResult::WriteError);
    // Renamed while still open and locked, so no sweep can take it for a leftover.
    if (rename(temporary.c_str(), target.c_str()) != 0)
        return fail(ListSaveResult::OpenError);
    close(fd); // everything is on disk already
    // The rename itself lives in the folder: synced too, or a crash may bring back the old list.
    if (const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        fsync(folder);
        close(folder);
    }
    RemoveLeftTemporaries(directory, name);
    return ListSaveResult::Saved;
}
