#include "core/OutputNames.h"

#include "core/OutputLayout.h"

#include "SoundFormats.h"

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

    const std::string& Resolved(const std::string& folder)
    {
        if (const auto found = resolved.find(folder); found != resolved.end())
            return found->second;
        return resolved.emplace(folder, Resolve(folder)).first->second;
    }

    std::string Resolve(const std::string& folder)
    {
        const size_t slash = folder.rfind('/');
        // The root, a relative folder, a link, or a name that walks: resolved as a whole.
        if (folder.empty() || folder[0] != '/' || slash == 0 || slash + 1 == folder.size())
            return WeaklyCanonical(folder);
        const std::string_view name = std::string_view(folder).substr(slash + 1);
        if (name == "." || name == "..")
            return WeaklyCanonical(folder);
        struct stat status;
        if (lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return WeaklyCanonical(folder);
        // A folder, or nothing yet: its parent's place and its own name.
        std::string identity = Resolved(folder.substr(0, slash));
        if (identity.back() != '/')
            identity += '/';
        identity += name;
        return identity;
    }

    std::unordered_map<std::string, std::string> resolved;
};

} // namespace

std::string BundledMp3Name(const std::string& inputPath)
{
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
    FolderResolver resolver;
    std::unordered_map<std::string, size_t> groupOf; // identity -> index into `groups`
    groupOf.reserve(inputs.size());
    std::vector<OutputCollision> groups;
    size_t multiple = 0;
    // Lists hold a folder's files together: its output folder is worked out once for all of them.
    std::string_view lastSource;
    std::string folder, identityFolder;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        const size_t slash = input.rfind('/');
        const std::string_view source =
            slash == std::string::npos ? std::string_view() : std::string_view(input).substr(0, slash + 1);
        if (i == 0 || source != lastSource || layout.HasAddedFolders()) {
            lastSource = source;
            folder =
                layout.Place() == OutputPlace::BesideSource ? std::string(source) : layout.FolderFor(input);
            identityFolder = resolver.FolderIdentity(folder);
        }
        const std::string name = layout.Mp3NameFor(input);
        std::string identity = identityFolder;
        identity += name;
        const auto [slot, added] = groupOf.emplace(std::move(identity), groups.size());
        if (added) {
            std::string output = folder;
            if (!output.empty() && output.back() != '/')
                output += '/';
            groups.push_back({output + name, {}});
        }
        std::vector<size_t>& members = groups[slot->second].entries;
        members.push_back(i);
        multiple += members.size() == 2;
        if (done && (i & 0xfff) == 0xfff)
            done(i + 1);
    }
    std::vector<OutputCollision> collisions;
    collisions.reserve(multiple);
    for (OutputCollision& group : groups) {
        if (group.entries.size() > 1)
            collisions.push_back(std::move(group));
    }
    return collisions;
}
