// Where each MP3 of a run goes: beside its source, in the output folder, or in the output folder
// under the folders its source sits in, so that a collection keeps its albums apart. Those folders
// are taken relative to the deepest folder all listed sources share or, for a file that came in
// with a folder (Add folder, a dropped folder), relative to that folder's parent, so that the
// folder's own name is kept.
#pragma once

#include "core/OutputNames.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class OutputPlace { BesideSource = 0, InFolder = 1, KeepFolders = 2 };

// Entries that came in with a folder: the entry's path -> its folder relative to the added folder's
// parent ("Album" or "Album/CD 2"). Entries not held came in on their own.
using AddedFolders = std::unordered_map<std::string, std::string>;

// The folder a file found inside `addedFolder` sits in, relative to that folder's parent; `file`
// is `addedFolder` followed by names, as SoundFilesIn gives it.
std::string AddedFolderOf(const std::string& addedFolder, const std::string& file);

class OutputLayout {
public:
    // Beside each source.
    OutputLayout() = default;
    // Beside each source when `outputDir` is empty, else all in it: the layout a bare output folder
    // always meant.
    OutputLayout(const std::string& dir) // NOLINT: a folder alone is that layout
        : place(dir.empty() ? OutputPlace::BesideSource : OutputPlace::InFolder), outputDir(dir)
    {
    }
    // With an empty `outputDir` every MP3 goes beside its source, whatever `place` says. `entries`
    // are the run's sources as it starts, of which keeping folders needs the folder they share;
    // entries added later that are not in it go straight into the output folder.
    OutputLayout(OutputPlace place, std::string outputDir, const std::vector<std::string>& entries = {},
                 AddedFolders added = {}, Mp3NameRule mp3Name = BundledMp3Name);

    OutputPlace Place() const { return place; }
    // Empty when the MP3s go beside their sources.
    const std::string& OutputDir() const { return outputDir; }
    // The deepest folder the sources share; only while keeping folders.
    const std::string& SharedFolder() const { return shared; }
    // Whether some entries came in with a folder, so that an entry's folder alone does not say
    // where its MP3 goes.
    bool HasAddedFolders() const { return !added.empty(); }

    // The folder the entry's MP3 goes in, as the encoder's "-o" is told it; empty: beside its source.
    std::string FolderFor(const std::string& entry) const;
    // The folders below the output folder that FolderFor adds ("Album/CD 2"); empty unless keeping
    // folders.
    std::string KeptFolder(const std::string& entry) const;
    // The MP3 the encoder writes for the entry.
    std::string Mp3For(const std::string& entry) const;
    // The MP3's file name alone.
    std::string Mp3NameFor(const std::string& entry) const { return mp3Name(entry); }
    // The folder that shows a run's MP3s, the entry's being one of them: the output folder, which
    // holds the whole tree, or the folder beside its source.
    std::string ShownFolder(const std::string& entry) const;

private:
    OutputPlace place = OutputPlace::BesideSource;
    std::string outputDir;
    std::string shared;
    AddedFolders added;
    Mp3NameRule mp3Name = BundledMp3Name;
};

struct EncoderOptions;
// The layout the options ask for: their output folder, kept folders or not.
OutputLayout LayoutFor(const EncoderOptions& options, const std::vector<std::string>& entries,
                       AddedFolders added = {});

// Makes `folder` and those above it that are missing; answers whether it is there, and if not
// says why in `why`.
bool MakeKeptFolder(const std::string& folder, std::string* why);

// The entry's folder without "." and ".." and doubled slashes; `entry` is absolute.
std::string NormalFolderOf(std::string_view entry);
