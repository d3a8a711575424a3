// What belongs to the user rather than to the program: the lists opened last and the main window's
// size. Kept in the user's configuration folder, so that an installed program, whose file the user
// cannot change, remembers them too, and each user has their own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// How many recent lists are kept.
inline constexpr size_t kRecentListCount = 5;

// state.conf in the folder of the user's settings, $XDG_CONFIG_HOME/tarnwick (~/.config when unset).
std::string UserStateFile();
// Moves state.conf from the folder earlier versions kept it in, ~/.config/Tarnwick, unless one is
// in the settings' folder already; once moved, that folder goes if nothing else is left in it.
void MoveOldUserState();

// `recent` with `path` in front, once, and no more than kRecentListCount entries.
std::vector<std::string> WithRecentList(std::vector<std::string> recent, const std::string& path);

// The recent lists, most recent first, as stored; and only those that still exist, for a menu.
std::vector<std::string> RecentLists();
std::vector<std::string> ExistingRecentLists();
// Puts `path` in front of the stored recent lists. Another instance's lists are read first, so
// that two programs running at once both keep theirs.
void NoteRecentList(const std::string& path);

// The main window's size when it last closed; none when it was never kept.
std::optional<std::pair<int, int>> SavedWindowSize();
void SaveWindowSize(int width, int height);
