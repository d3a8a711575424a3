/*
 * Works out where each entry's MP3 goes and groups the entries that would land on one file.
 * CollidingOutputs builds each path with OutputPath, turns it into an identity through a
 * FolderResolver that lives for that one call, and returns the groups holding at least two
 * entries. OutputIdentity answers for a single path with a resolver of its own.
 */
#include "core/OutputNames.h"

#include "SoundFormats.h"

#include <filesystem>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

// Most entries share a few folders: each is resolved once.
class FolderResolver {
public:
    std::string Identity(const std::string& outputPath)
    {
        const fs::path path(outputPath);
        const std::string folder = path.parent_path().string();
        auto found = resolved.find(folder);
        if (found == resolved.end())
            found = resolved.emplace(folder, Resolve(folder)).first;
        // Just the folder is resolved and the file name is joined on as it stands, so names
        // differing in letter case stay apart.
        return (fs::path(found->second) / path.filename()).string();
    }

private:
    static std::string Resolve(const std::string& folder)
    {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(fs::absolute(folder, error), error);
        return error ? fs::path(folder).lexically_normal().string() : canonical.string();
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
    FolderResolver resolver;
    std::unordered_map<std::string, size_t> groupOf; // identity -> index into `groups`
    std::vector<OutputCollision> groups;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string output = OutputPath(inputs[i], outputDir, mp3Name);
        // When the identity is known, emplace leaves the map alone and `slot` gives the earlier
        // group; otherwise groups.size() is the index the push below fills. Outputs X, Y, X give X
        // {0, 2} and Y {1}, of which X is returned.
        const auto [slot, added] = groupOf.emplace(resolver.Identity(output), groups.size());
        if (added)
            groups.push_back({output, {}});
        groups[slot->second].entries.push_back(i);
    }
    std::vector<OutputCollision> collisions;
    for (OutputCollision& group : groups) {
        if (group.entries.size() > 1)
            collisions.push_back(std::move(group));
    }
    return collisions;
}
