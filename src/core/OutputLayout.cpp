/*
 * Works out the folder of each MP3 by comparing path text, so links are not resolved; the disk is
 * touched for folders only in MakeKeptFolder. The constructor settles the placement once and, when
 * folders are kept, finds the folder that all entries share. KeptFolder then cuts that shared part
 * off an entry's folder, FolderFor puts the rest below the output folder, and Mp3For adds the file
 * name. Folders are brought to normal form before they are compared, since the comparison goes
 * character by character.
 */
#include "core/OutputLayout.h"

#include "core/EncoderCommand.h"

#include <filesystem>

namespace {

// The result is a view into `path` and lives no longer than it. "/a.wav" gives "/", "a.wav" gives
// an empty view.
std::string_view FolderPart(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Whether the folder needs normalising: a "." or ".." name, or an empty one.
bool IsNormal(std::string_view folder)
{
    if (folder.size() > 1 && folder.back() == '/')
        return false;
    // Starts at 1 to step over the leading slash. "/" itself yields one empty name, which the size
    // test lets through.
    for (size_t start = 1; start <= folder.size();) {
        size_t end = folder.find('/', start);
        if (end == std::string_view::npos)
            end = folder.size();
        const std::string_view name = folder.substr(start, end - start);
        if ((name.empty() && folder.size() > 1) || name == "." || name == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// Whether `folder` is `base` or inside it, and the part below it.
bool Below(std::string_view folder, std::string_view base, std::string_view* rest)
{
    // The root already ends in the slash that the test further down looks for after `base`.
    if (base == "/") {
        *rest = folder.substr(1);
        return true;
    }
    if (folder.substr(0, base.size()) != base)
        return false;
    if (folder.size() == base.size()) {
        *rest = {};
        return true;
    }
    // Whole names only: "/m/Album" is not below "/m/Al".
    if (folder[base.size()] != '/')
        return false;
    *rest = folder.substr(base.size() + 1);
    return true;
}

std::string Joined(const std::string& folder, std::string_view below)
{
    if (folder.empty())
        return std::string(below);
    if (below.empty())
        return folder;
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += below;
    return path;
}

} // namespace

std::string NormalFolderOf(std::string_view entry)
{
    const std::string_view folder = FolderPart(entry);
    if (IsNormal(folder))
        return std::string(folder);
    std::string normal = std::filesystem::path(folder).lexically_normal().string();
    // lexically_normal leaves a slash behind a resolved "..": "/a/b/.." becomes "/a/".
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string AddedFolderOf(const std::string& addedFolder, const std::string& file)
{
    std::string_view folderPath = addedFolder;
    // With its slash left on, "/m/Album/" would have "/m/Album" as its parent, and the folder's
    // own name would be lost.
    while (folderPath.size() > 1 && folderPath.back() == '/')
        folderPath.remove_suffix(1);
    const std::string base = NormalFolderOf(folderPath);
    const std::string folder = NormalFolderOf(file);
    std::string_view rest;
    if (!Below(folder, base, &rest))
        return {};
    return std::string(rest);
}

// `place` is declared before `outputDir`, so `dir` is tested before it is moved from.
OutputLayout::OutputLayout(OutputPlace chosen, std::string dir, const std::vector<std::string>& entries,
                           AddedFolders addedFolders, Mp3NameRule rule)
    : place(dir.empty() ? OutputPlace::BesideSource : chosen), outputDir(std::move(dir)),
      mp3Name(std::move(rule))
{
    if (place != OutputPlace::KeepFolders)
        return;
    added = std::move(addedFolders);
    // The longest run of whole names every folder starts with.
    bool first = true;
    std::string_view last;
    // Declared outside the loop because `folder` may view it until the end of a pass.
    std::string normal;
    for (const std::string& entry : entries) {
        std::string_view folder = FolderPart(entry);
        if (!first && folder == last)
            continue; // a folder's files come together
        last = folder;
        if (!IsNormal(folder)) {
            normal = NormalFolderOf(entry);
            folder = normal;
        }
        if (first) {
            shared = folder;
            first = false;
            continue;
        }
        if (shared == "/")
            break;
        // For "/m/Album" and "/m/Alps" five characters agree; stepping back to the slash at 2
        // leaves "/m". If nothing but the leading slash is shared, "/" stays.
        size_t same = 0;
        const size_t most = std::min(shared.size(), folder.size());
        while (same < most && shared[same] == folder[same])
            ++same;
        if (same == shared.size() && (folder.size() == same || folder[same] == '/'))
            continue;
        // Back to the last whole name.
        while (same > 0 && shared[same] != '/')
            --same;
        shared.resize(same == 0 ? 1 : same);
    }
}

std::string OutputLayout::KeptFolder(const std::string& entry) const
{
    if (place != OutputPlace::KeepFolders)
        return {};
    // Looked up by the path exactly as listed, and takes precedence over the shared folder.
    if (const auto found = added.find(entry); found != added.end())
        return found->second;
    if (shared.empty())
        return {};
    std::string_view folder = FolderPart(entry);
    std::string normal;
    if (!IsNormal(folder)) {
        normal = NormalFolderOf(entry);
        folder = normal;
    }
    std::string_view rest;
    if (!Below(folder, shared, &rest))
        return {};
    return std::string(rest);
}

std::string OutputLayout::FolderFor(const std::string& entry) const
{
    if (place == OutputPlace::BesideSource)
        return {};
    return Joined(outputDir, KeptFolder(entry));
}

std::string OutputLayout::Mp3For(const std::string& entry) const
{
    // FolderFor answers empty for this placement, so the source's folder is taken here, as written
    // and not normalised.
    const std::string folder =
        place == OutputPlace::BesideSource ? std::string(FolderPart(entry)) : FolderFor(entry);
    return Joined(folder, mp3Name(entry));
}

std::string OutputLayout::ShownFolder(const std::string& entry) const
{
    if (place == OutputPlace::BesideSource)
        return std::string(FolderPart(entry));
    return outputDir;
}

OutputLayout LayoutFor(const EncoderOptions& options, const std::vector<std::string>& entries,
                       AddedFolders added)
{
    // The constructor falls back to beside the source when the output folder is empty, and drops
    // `added` unless folders are kept.
    return OutputLayout(options.keepFolders ? OutputPlace::KeepFolders : OutputPlace::InFolder,
                        options.outputDir, entries, std::move(added));
}

bool MakeKeptFolder(const std::string& folder, std::string* why)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A failed creation skips this look, so its error survives for the message. `why` is written
    // on failure alone.
    if (!error && std::filesystem::is_directory(folder, error))
        return true;
    *why = error ? error.message() : std::string("not a folder");
    return false;
}
