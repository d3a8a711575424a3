#include "core/OutputNames.h"

#include "core/OutputLayout.h"

#include "SoundFormats.h"
#include "Utf8.h"

#include <QChar>

#include <algorithm>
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

// The identities of the folders a run keeps below the output folder. A tree that is not there yet
// holds no link: its folders' identities are the output folder's and their names, with one look
// for each folder at the top of the tree instead of one for every folder in it.
class KeptFolders {
public:
    explicit KeptFolders(const OutputLayout& runLayout) : layout(runLayout) {}

    // The identity of the folder the input's MP3 goes in, followed by a slash.
    std::string Identity(const std::string& input, FolderResolver& resolver)
    {
        if (layout.Place() != OutputPlace::KeepFolders)
            return resolver.FolderIdentity(FolderOf(input, layout));
        std::string below = layout.KeptFolder(input);
        const std::string top = below.substr(0, below.find('/'));
        if (below.empty() || !TopMissing(top))
            return resolver.FolderIdentity(FolderOf(input, layout));
        if (root.empty())
            root = resolver.FolderIdentity(layout.OutputDir());
        std::string identity = root;
        identity += below;
        identity += '/';
        return identity;
    }

private:
    bool TopMissing(const std::string& top)
    {
        const auto found = missing.find(top);
        if (found != missing.end())
            return found->second;
        std::string path = layout.OutputDir();
        if (path.empty() || path.back() != '/')
            path += '/';
        path += top;
        struct stat status;
        const bool gone = top != "." && top != ".." && lstat(path.c_str(), &status) != 0 && errno == ENOENT;
        return missing.emplace(top, gone).first->second;
    }

    const OutputLayout& layout;
    std::string root;
    std::unordered_map<std::string, bool> missing;
};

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

std::string CaseFolded(std::string_view path)
{
    std::string folded;
    folded.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        char32_t code = 0;
        const size_t length = gogo::utf8::sequenceAt(path, i, code);
        if (length == 0) {
            folded += path[i++];
            continue;
        }
        // One code point for one: FAT's tables never turn one letter into two.
        const char32_t one = QChar::toCaseFolded(code);
        folded += gogo::utf8::encode(std::u32string_view(&one, 1));
        i += length;
    }
    return folded;
}

std::vector<OutputCollision> CollidingOutputs(const std::vector<std::string>& inputs,
                                              const OutputLayout& layout,
                                              const std::function<void(size_t)>& done, bool foldCase)
{
    const auto spelled = [foldCase](std::string identity) {
        return foldCase ? CaseFolded(identity) : identity;
    };
    // Each entry's MP3 by a 64-bit digest of its identity, sorted by a radix sort: a million
    // entries cost a few sequential passes, no node and no string kept each. Entries whose digests
    // meet are compared by their whole identities.
    FolderResolver resolver;
    KeptFolders kept(layout);
    std::vector<std::pair<uint64_t, uint32_t>> keys(inputs.size());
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
            identityFolder = spelled(kept.Identity(input, resolver));
            folderDigest = std::hash<std::string>()(identityFolder);
        }
        const uint64_t digest = (folderDigest * 0x9E3779B97F4A7C15ull) ^
                                std::hash<std::string>()(spelled(layout.Mp3NameFor(input)));
        keys[i] = {digest, uint32_t(i)};
        if (done && (i & 0xfff) == 0xfff)
            done(i + 1);
    }
    // Least significant 16 bits first; each pass keeps the order of equal keys, so that entries of
    // one digest stay in list order.
    std::vector<std::pair<uint64_t, uint32_t>> sorted(keys.size());
    for (int shift = 0; shift < 64; shift += 16) {
        std::vector<uint32_t> counts(65537, 0);
        for (const auto& key : keys)
            ++counts[((key.first >> shift) & 0xffff) + 1];
        for (size_t b = 1; b < counts.size(); ++b)
            counts[b] += counts[b - 1];
        for (const auto& key : keys)
            sorted[counts[(key.first >> shift) & 0xffff]++] = key;
        keys.swap(sorted);
    }
    std::vector<std::vector<size_t>> groups;
    for (size_t run = 0; run < keys.size();) {
        size_t end = run + 1;
        while (end < keys.size() && keys[end].first == keys[run].first)
            ++end;
        if (end - run > 1) {
            // One digest, most likely one MP3: told apart by their identities.
            std::vector<std::pair<std::string, std::vector<size_t>>> same;
            for (size_t k = run; k < end; ++k) {
                const size_t i = keys[k].second;
                std::string identity = spelled(resolver.FolderIdentity(FolderOf(inputs[i], layout)) +
                                               layout.Mp3NameFor(inputs[i]));
                auto found = std::find_if(same.begin(), same.end(),
                                          [&](const auto& s) { return s.first == identity; });
                if (found == same.end())
                    same.push_back({std::move(identity), {i}});
                else
                    found->second.push_back(i);
            }
            for (auto& [identity, members] : same) {
                if (members.size() > 1)
                    groups.push_back(std::move(members));
            }
        }
        run = end;
    }
    // In the order of each group's first entry.
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.front() < b.front(); });
    std::vector<OutputCollision> collisions;
    collisions.reserve(groups.size());
    for (std::vector<size_t>& members : groups)
        collisions.push_back({layout.Mp3For(inputs[members.front()]), std::move(members)});
    return collisions;
}
