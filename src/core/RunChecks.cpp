#include "core/RunChecks.h"

#include "Utf8.h"
#include "core/RunProgress.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr size_t kSlice = 4096;

bool Cancelled(const RunCheckProgress* progress)
{
    return progress && progress->cancel.load(std::memory_order_relaxed);
}

void Advance(RunCheckProgress* progress, size_t count)
{
    if (progress)
        progress->done.fetch_add(count, std::memory_order_relaxed);
}

// The names of `folder` ("Album/CD 2") and the MP3's that the file system cannot hold, added to
// `unwritable` once each.
void CheckNames(std::string_view folder, const std::string& mp3Name, std::unordered_set<std::string>& seen,
                std::vector<std::string>& unwritable)
{
    const auto check = [&](std::string_view name) {
        if (!name.empty() && !FitsFatName(name) && seen.emplace(name).second)
            unwritable.emplace_back(name);
    };
    for (size_t start = 0; start <= folder.size();) {
        size_t end = folder.find('/', start);
        if (end == std::string_view::npos)
            end = folder.size();
        check(folder.substr(start, end - start));
        start = end + 1;
    }
    check(mp3Name);
}

std::string_view SourceFolder(const std::string& entry)
{
    const size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string_view() : std::string_view(entry).substr(0, slash + 1);
}

// The folder an entry's MP3 goes in, ending in a slash (empty: the working folder).
std::string FolderOf(const std::string& entry, const OutputLayout& layout)
{
    if (layout.Place() == OutputPlace::BesideSource)
        return std::string(SourceFolder(entry));
    std::string folder = layout.FolderFor(entry);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The names in `folder`, read once: far cheaper than a look for each name when a folder holds many
// of the list's MP3s, and it leaves the kernel no trace of each missing name. Empty when the folder
// cannot be read, which `readable` says.
std::unordered_set<std::string> NamesIn(const std::string& folder, bool foldCase, bool* readable)
{
    std::unordered_set<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    *readable = dir != nullptr;
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir))
        names.emplace(foldCase ? CaseFolded(entry->d_name) : std::string(entry->d_name));
    closedir(dir);
    return names;
}

// Whether something is at each entry's MP3. Entries of one folder come together in most lists:
// a few are looked for one by one, a run of many by the folder's names (in one letter case where
// the file system takes both for one name, as it does when each is looked for).
std::vector<size_t> ExistingOutputs(const std::vector<std::string>& entries, const OutputLayout& layout,
                                    bool foldCase, RunCheckProgress* progress)
{
    constexpr size_t kLookEach = 32;
    std::vector<size_t> existing;
    std::unordered_map<std::string, std::unordered_set<std::string>> read;
    std::vector<std::string> mp3s;
    for (size_t first = 0; first < entries.size();) {
        if (Cancelled(progress))
            break;
        // The run of entries whose MP3s share a folder: those of one source folder, unless some
        // came in with a folder of their own.
        mp3s.clear();
        const std::string folder = FolderOf(entries[first], layout);
        const std::string_view source = SourceFolder(entries[first]);
        size_t last = first;
        for (; last < entries.size() && last - first < 65536; ++last) {
            if (last > first && (SourceFolder(entries[last]) != source ||
                                 (layout.HasAddedFolders() && FolderOf(entries[last], layout) != folder)))
                break;
            std::string mp3 = folder;
            mp3 += layout.Mp3NameFor(entries[last]);
            mp3s.push_back(std::move(mp3));
        }
        if (mp3s.size() < kLookEach && !read.count(folder)) {
            for (size_t i = 0; i < mp3s.size(); ++i) {
                struct stat status;
                if (lstat(mp3s[i].c_str(), &status) == 0)
                    existing.push_back(first + i);
            }
        } else {
            auto found = read.find(folder);
            if (found == read.end()) {
                bool readable = false;
                std::string path = folder;
                if (path.size() > 1 && path.back() == '/')
                    path.pop_back();
                std::unordered_set<std::string> names = NamesIn(path, foldCase, &readable);
                if (!readable && errno != ENOENT && errno != ENOTDIR) {
                    // Not to be listed (no read right, say): each name looked for.
                    for (size_t i = 0; i < mp3s.size(); ++i) {
                        struct stat status;
                        if (lstat(mp3s[i].c_str(), &status) == 0)
                            existing.push_back(first + i);
                    }
                    Advance(progress, last - first);
                    first = last;
                    continue;
                }
                found = read.emplace(folder, std::move(names)).first;
            }
            for (size_t i = 0; i < mp3s.size(); ++i) {
                const std::string name = mp3s[i].substr(folder.size());
                if (found->second.count(foldCase ? CaseFolded(name) : name))
                    existing.push_back(first + i);
            }
        }
        Advance(progress, last - first);
        first = last;
    }
    return existing;
}

} // namespace

bool FitsFatName(std::string_view name)
{
    for (const char c : name) {
        if ((unsigned char)c < 0x20 || std::string_view(":?\"*<>|\\").find(c) != std::string_view::npos)
            return false;
    }
    // FAT's long names and exFAT's are UTF-16: the kernel refuses bytes that are not UTF-8.
    return !name.empty() && name.back() != '.' && name.back() != ' ' && gogo::utf8::isValid(name);
}

RunCheckResult CheckRun(const std::vector<std::string>& entries, const OutputLayout& layout, bool fatNames,
                        RunCheckProgress* progress)
{
    RunCheckResult result;
    size_t told = 0;
    // On FAT and exFAT "Live" and "live" are one folder.
    const bool foldCase = fatNames && layout.Place() != OutputPlace::BesideSource;
    result.collisions = CollidingOutputs(
        entries, layout,
        [&](size_t checked) {
            Advance(progress, checked - told);
            told = checked;
        },
        foldCase);
    Advance(progress, entries.size() - told);
    if (Cancelled(progress)) {
        result.cancelled = true;
        return result;
    }
    if (fatNames && layout.Place() != OutputPlace::BesideSource) {
        std::unordered_set<std::string> seen;
        std::string lastFolder = "\n"; // no kept folder is that
        for (const std::string& entry : entries) {
            const std::string folder = layout.KeptFolder(entry);
            CheckNames(folder == lastFolder ? std::string_view() : std::string_view(folder),
                       layout.Mp3NameFor(entry), seen, result.unwritable);
            lastFolder = folder;
        }
    }
    if (result.collisions.empty())
        result.existing = ExistingOutputs(entries, layout, foldCase, progress);
    result.cancelled = Cancelled(progress);
    return result;
}

std::vector<double> WeighEntries(const std::vector<std::string>& entries, int threads,
                                 RunCheckProgress* progress)
{
    std::vector<double> weights(entries.size(), 0);
    // Each looker takes the next slice until none is left; libsndfile keeps nothing of one file's
    // that another's open touches, but the last error it cannot report, which is never asked.
    std::atomic<size_t> next{0};
    const auto look = [&] {
        for (;;) {
            const size_t from = next.fetch_add(kSlice, std::memory_order_relaxed);
            if (from >= entries.size() || Cancelled(progress))
                return;
            const size_t to = std::min(entries.size(), from + kSlice);
            for (size_t i = from; i < to; ++i)
                weights[i] = RunProgress::Weight(entries[i]);
            Advance(progress, to - from);
        }
    };
    const size_t lookers = std::clamp<size_t>(size_t(std::max(threads, 1)), 1, entries.size() / kSlice + 1);
    std::vector<std::thread> others;
    for (size_t i = 1; i < lookers; ++i)
        others.emplace_back(look);
    look();
    for (std::thread& other : others)
        other.join();
    return weights;
}
