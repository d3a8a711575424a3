// The user settings, kept as attributes of the program's own executable file where this user may
// change it, else in this user's configuration folder: one file per setting there, holding exactly
// what its attribute would hold. The encoding options are kept only in that folder, and only while
// "Keep these options" is on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

class Platform;

// The values; their defaults are the table's (DefaultSettings).
struct Settings {
    std::string gogoLocation;
    bool dontCloseOnAdd{};
    bool dontClearOnOpen{};
    bool selfRegisterMimeType{};
    bool keepOptions{};
    // The encoding options kept; empty is "Default" (or no folder).
    std::string bitRate{};    // "192"
    std::string quality{};    // "V2"
    std::string outputMode{}; // "m", "s" or "j"
    std::string outputDir{};
    bool disablePsycho{};
    bool keepFolders{}; // the MP3s in the output folder below their sources' folders
};

// Where a setting lives: on the executable where it keeps settings, else in the user's folder; or
// in the user's folder alone.
enum class SettingHome { Executable, UserFolder };

// A text is stored with its NUL, a flag as one byte 0 or 1: the codec follows the member's type.
using SettingMember = std::variant<std::string Settings::*, bool Settings::*>;

struct SettingRow {
    const char* name; // the attribute's and the user's file's name, without the user. prefix
    SettingHome home;
    SettingMember member;
    // The value where nothing usable is stored; for the location, gogo beside the executable.
    std::variant<bool, const char*> fallback;
};

// Every setting, in the order they are written. A new setting is a member above and a row here.
inline constexpr SettingRow kSettingRows[] = {
    {"gogo_location", SettingHome::Executable, &Settings::gogoLocation, nullptr},
    {"dont_close_on_add", SettingHome::Executable, &Settings::dontCloseOnAdd, false},
    {"dont_clear_on_open", SettingHome::Executable, &Settings::dontClearOnOpen, false},
    {"self_register_mime_type", SettingHome::Executable, &Settings::selfRegisterMimeType, true},
    {"keep_options", SettingHome::UserFolder, &Settings::keepOptions, false},
    {"bit_rate", SettingHome::UserFolder, &Settings::bitRate, ""},
    {"quality", SettingHome::UserFolder, &Settings::quality, ""},
    {"output_mode", SettingHome::UserFolder, &Settings::outputMode, ""},
    {"output_dir", SettingHome::UserFolder, &Settings::outputDir, ""},
    {"disable_psycho", SettingHome::UserFolder, &Settings::disablePsycho, false},
    {"keep_folders", SettingHome::UserFolder, &Settings::keepFolders, false},
};

// The attributes' names, without the user. prefix.
inline constexpr const char* kGogoLocationAttr = kSettingRows[0].name;
inline constexpr const char* kDontCloseOnAddAttr = kSettingRows[1].name;
inline constexpr const char* kDontClearOnOpenAttr = kSettingRows[2].name;
inline constexpr const char* kSelfRegisterMimeTypeAttr = kSettingRows[3].name;

// Every value as the table says where nothing is stored.
Settings DefaultSettings(const std::string& executable);

// The location is read into this many bytes and, with its NUL, stored in at most this many.
inline constexpr size_t kGogoLocationBytes = 1024;

// The bundled encoder: gogo beside the executable, as an absolute path. A location that was never
// stored is this, so it follows the program when its folder moves.
std::string DefaultGogoLocation(const std::string& executablePath);

// What a read of the location attribute means: the text up to the first NUL among its first 1024
// bytes; `fallback` when the read failed or those bytes hold no NUL.
std::string DecodeLocation(int readStatus, const std::string& bytes, const std::string& fallback);

// A flag is one byte, 0 or 1; anything else, or a failed read, gives `fallback`.
bool DecodeBool(int readStatus, const std::string& bytes, bool fallback);

// This user's folder for them: "tarnwick" in $XDG_CONFIG_HOME (or ~/.config).
std::string UserSettingsFolder();

// Where installed copies live; an installed copy is never changed.
inline constexpr std::string_view kInstalledPrefixes[] = {"/usr/",  "/opt/", "/bin/",
                                                          "/sbin/", "/lib/", "/lib64/"};
using Prefixes = std::span<const std::string_view>;

// Whether the executable keeps this user's settings: this user owns it and may write it, and it
// is not an installed copy (one under `installed`), which is never changed.
bool ExecutableKeepsSettings(const Platform& platform, const std::string& executable,
                             Prefixes installed = kInstalledPrefixes);

// Every setting ends with a definite value, its default where nothing usable is stored. Values in
// `userFolder` (none when it is empty) come before the executable's, which come before defaults.
Settings ReadSettings(const Platform& platform, const std::string& executable,
                      const std::string& userFolder = {});

// Stores every setting that lives on the executable, in the table's order. A write-protected
// executable is left as it is, silently; a failing write does not stop the others.
void WriteSettings(Platform& platform, const std::string& executable, const Settings& settings);

// Stores only the settings in which `now` differs from `before`, what this instance read at its
// start: another instance's changes to the rest survive, and a location nobody chose stays
// unstored. They go on the executable where it keeps settings and `userFolder` holds none yet,
// else (or where the executable refuses them) into `userFolder`, made when missing; those that
// live in the user's folder always go there. Answers whether every changed value was stored.
bool WriteChangedSettings(Platform& platform, const std::string& executable, const Settings& before,
                          const Settings& now, const std::string& userFolder = {},
                          Prefixes installed = kInstalledPrefixes);

// Whether a change could be kept at all: on the executable, or in `userFolder` (made if need be).
bool SettingsCanBeKept(const Platform& platform, const std::string& executable, const std::string& userFolder,
                       Prefixes installed = kInstalledPrefixes);
