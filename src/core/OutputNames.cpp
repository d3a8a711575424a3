#include "core/OutputNames.h"

#include "core/OutputLayout.h"

#include "SoundFormats.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

std::string WeaklyCanonical(const std::string& folder)
{
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(folder, error), error);
    return error ? fs::path(folder).lexically_normal().string() : canonical.string();
}

// Most entries share a few folders: each is resolved once, and a folder below one already
// resolved costs one lstat, so that a tree of many folders costs about as much as one folder.
class FolderResolver {
public:
    std::string Identity(const std::string& outputPath)
    {
        const size_t slash = outputPath.rfind('/');
        if (slash == std::string::npos)
            return Resolved(".") + '/' + outputPath;
        const std::string& folder = Resolved(slash == 0 ? std::string("/") : outputPath.substr(0, slash));
        std::string identity = folder;
        if (identity.back() != '/')
            identity += '/';
        identity.append(outputPath, slash + 1);
        return identity;
    }

    // A folder's identity followed by a slash, for a file name to follow.
    std::string FolderIdentity(const std::string& folder)
    {
        std::string identity = folder.empty() ? Resolved(".") : Resolved(Trimmed(folder));
        if (identity.back() != '/')
            identity += '/';
        return identity;
    }

private:
    static std::string Trimmed(const std::string& folder)
    {
        size_t end = folder.size();
        while (end > 1 && folder[end - 1] == '/')
            --end;
        return folder.substr(0, end);
    }

    const std::string& Resolved(const std::string& folder) { return Find(folder).identity; }

    // A folder's identity, and whether it is known that nothing is there.
    struct Place {
        std::string identity;
        bool missing = false;
    };

    const Place& Find(const std::string& folder)
    {
        if (const auto found = resolved.find(folder); found != resolved.end())
            return found->second;
        return resolved.emplace(folder, Resolve(folder)).first->second;
    }

    Place Resolve(const std::string& folder)
    {
        const size_t slash = folder.rfind('/');
        // The root, a relative folder, or a name that walks: resolved as a whole.
        if (folder.empty() || folder[0] != '/' || slash == 0 || slash + 1 == folder.size())
            return {WeaklyCanonical(folder)};
        const std::string_view name = std::string_view(folder).substr(slash + 1);
        if (name == "." || name == "..")
            return {WeaklyCanonical(folder)};
        // Below a folder that is not there, nothing is: no look needed.
        const Place& parent = Find(folder.substr(0, slash));
        bool missing = parent.missing;
        if (!missing) {
            struct stat status;
            if (lstat(folder.c_str(), &status) == 0) {
                if (S_ISLNK(status.st_mode))
                    return {WeaklyCanonical(folder)};
            } else {
                missing = errno == ENOENT;
            }
        }
        // A folder, or nothing yet: its parent's place and its own name.
        Place place{parent.identity, missing};
        if (place.identity.back() != '/')
            place.identity += '/';
        place.identity += name;
        return place;
    }

    std::unordered_map<std::string, Place> resolved;
};

// The folder an input's MP3 goes in, as written.
std::string FolderOf(const std::string& input, const OutputLayout& layout)
{
    if (layout.Place() != OutputPlace::BesideSource)
        return layout.FolderFor(input);
    const size_t slash = input.rfind('/');
    return slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
}

} // namespace

std::string BundledMp3Name(const std::string& inputPath)
{
    // ".wav" in any letter case goes without a look at the file: most names, read fast for long lists.
    const size_t slash = inputPath.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view(inputPath)
                                                             : std::string_view(inputPath).substr(slash + 1);
    if (name.size() > 4) {
        const std::string_view tail = name.substr(name.size() - 4);
        if (tail[0] == '.' && (tail[1] | 0x20) == 'w' && (tail[2] | 0x20) == 'a' && (tail[3] | 0x20) == 'v') {
            std::string mp3(name.substr(0, name.size() - 4));
            mp3 += ".mp3";
            return mp3;
        }
    }
    return soundformats::mp3FileNameFor(inputPath);
}

std::string OutputPath(const std::string& input, const std::string& outputDir, const Mp3NameRule& mp3Name)
{
    const fs::path folder = outputDir.empty() ? fs::path(input).parent_path() : fs::path(outputDir);
    return (folder / mp3Name(input)).string();
}

std::string OutputIdentity(const std::string& outputPath)
{
    return FolderResolver().Identity(outputPath);
}

std::vector<OutputCollision> CollidingOutputs(const std::vector<std::string>& inputs,
                                              const std::string& outputDir, const Mp3NameRule& mp3Name)
{
    return CollidingOutputs(
        inputs, OutputLayout(outputDir.empty() ? OutputPlace::BesideSource : OutputPlace::InFolder, outputDir,
                             {}, {}, mp3Name));
}

std::vector<OutputCollision> CollidingOutputs(const std::vector<std::string>& inputs,
                                              const OutputLayout& layout,
                                              const std::function<void(size_t)>& done)
{
    // Each entry's MP3 by a 64-bit digest of its identity in an open table: a million entries cost
    // no node or string each. Entries whose digests meet are compared by their whole identities.
    FolderResolver resolver;
    size_t slots = 16;
    while (slots < 2 * inputs.size())
        slots *= 2;
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<std::pair<uint64_t, uint32_t>> table(slots, {0, kEmpty});
    std::vector<uint32_t> firstOf(inputs.size());    // the first entry of its MP3
    std::vector<char> shared(inputs.size());         // whose MP3 another entry makes too
    std::unordered_map<std::string, uint32_t> exact; // identities whose digests met another's
    const auto identityOf = [&](size_t i) {
        return resolver.FolderIdentity(FolderOf(inputs[i], layout)) + layout.Mp3NameFor(inputs[i]);
    };
    std::string_view lastSource;
    std::string identityFolder;
    uint64_t folderDigest = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        const size_t slash = input.rfind('/');
        const std::string_view source =
            slash == std::string::npos ? std::string_view() : std::string_view(input).substr(0, slash + 1);
        // Lists hold a folder's files together: its output folder is worked out once for all of them.
        if (i == 0 || source != lastSource || layout.HasAddedFolders()) {
            lastSource = source;
            identityFolder = resolver.FolderIdentity(FolderOf(input, layout));
            folderDigest = std::hash<std::string>()(identityFolder);
        }
        const std::string name = layout.Mp3NameFor(input);
        const uint64_t digest = (folderDigest * 0x9E3779B97F4A7C15ull) ^ std::hash<std::string>()(name);
        size_t slot = digest & (slots - 1);
        uint32_t first = uint32_t(i);
        bool met = false;
        while (table[slot].second != kEmpty) {
            if (table[slot].first == digest) {
                met = true;
                const uint32_t other = table[slot].second;
                std::string mine = identityFolder + name;
                if (identityOf(other) == mine) {
                    first = other;
                } else {
                    // Two MP3s of one digest.
                    exact.emplace(identityOf(other), other);
                    first = exact.emplace(std::move(mine), uint32_t(i)).first->second;
                }
                break;
            }
            slot = (slot + 1) & (slots - 1);
        }
        if (!met)
            table[slot] = {digest, uint32_t(i)};
        firstOf[i] = first;
        if (first != i)
            shared[first] = shared[i] = 1;
        if (done && (i & 0xfff) == 0xfff)
            done(i + 1);
    }
    // The groups in the order of their first entry, each in list order.
    std::vector<OutputCollision> collisions;
    std::unordered_map<uint32_t, size_t> groupOf;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!shared[i])
            continue;
        const auto [group, added] = groupOf.emplace(firstOf[i], collisions.size());
        if (added)
            collisions.push_back({layout.Mp3For(inputs[firstOf[i]]), {}});
        collisions[group->second].entries.push_back(i);
    }
    return collisions;
}
