// The four user settings, kept as attributes of the program's own executable file where this user
// may change it, else in this user's configuration folder: one file per setting there, holding
// exactly what its attribute would hold.
#pragma once

#include <string>

class Platform;

struct Settings {
    std::string gogoLocation;
    bool dontCloseOnAdd = false;
    bool dontClearOnOpen = false;
    bool selfRegisterMimeType = true;
};

// The attributes' names, without the user. prefix.
inline constexpr const char* kGogoLocationAttr = "gogo_location";
inline constexpr const char* kDontCloseOnAddAttr = "dont_close_on_add";
inline constexpr const char* kDontClearOnOpenAttr = "dont_clear_on_open";
inline constexpr const char* kSelfRegisterMimeTypeAttr = "self_register_mime_type";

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

// Whether the executable keeps this user's settings: this user owns it and may write it, and it
// is not an installed copy (one under /usr, /opt, /bin, /sbin or /lib), which is never changed.
bool ExecutableKeepsSettings(const Platform& platform, const std::string& executable);

// Every setting ends with a definite value, its default where nothing usable is stored. Values in
// `userFolder` (none when it is empty) come before the executable's, which come before defaults.
Settings ReadSettings(const Platform& platform, const std::string& executable,
                      const std::string& userFolder = {});

// Stores the location (with its NUL), then the three flags. A write-protected executable is left
// as it is, silently; a failing write does not stop the others.
void WriteSettings(Platform& platform, const std::string& executable, const Settings& settings);

// Stores only the settings in which `now` differs from `before`, what this instance read at its
// start: another instance's changes to the rest survive, and a location nobody chose stays
// unstored. They go on the executable where it keeps settings and `userFolder` holds none yet,
// else (or where the executable refuses them) into `userFolder`, made when missing. Answers
// whether every changed value was stored.
bool WriteChangedSettings(Platform& platform, const std::string& executable, const Settings& before,
                          const Settings& now, const std::string& userFolder = {});

// Whether a change could be kept at all: on the executable, or in `userFolder` (made if need be).
bool SettingsCanBeKept(const Platform& platform, const std::string& executable,
                       const std::string& userFolder);
