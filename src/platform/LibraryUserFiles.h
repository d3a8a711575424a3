// The user's own files libraries read as the program starts and meets its first files: the X
// libraries while it connects to the display and shows its first window (~/.Xauthority for libXau,
// the cursor themes in ~/.icons for libXcursor, ~/.Xdefaults and ~/.Xdefaults-<host> for libX11's
// resources), and Qt's MIME database at the first file's type (the user's mime.cache). Each is
// opened there with a plain open, so a FIFO holds the program for good, and /dev/zero as
// ~/.Xauthority or a theme's index.theme is read without end. These keep the libraries from such
// a file, which is named in the note of files skipped (see RegularFile.h); regular files are left
// to the libraries as they are.
#pragma once

#include <string>
#include <vector>

// Before the display connection and before any other thread runs (it may set the environment
// the libraries read: XAUTHORITY, XCURSOR_PATH, QT_NO_MIME_CACHE).
void KeepLibrariesFromOddUserFiles();

// Once the display is open (`display` is its Xlib Display, or null off X) and before any window
// is shown: where ~/.Xdefaults or ~/.Xdefaults-<host> is not a regular file, the display's
// resources are loaded as libX11 loads them, without that file.
void KeepXResourcesFromOddUserFiles(void* display);

// Qt's icon theme search folders without those of the user's own (in the home) where a theme's
// index.theme is not a regular file: Qt reads it at the first themed icon, an alert's included.
std::vector<std::string> IconFoldersWithoutOddThemes(const std::vector<std::string>& folders);
