// The user's own files the X libraries read while the program connects to the display and shows
// its first window: ~/.Xauthority (libXau), the cursor themes in ~/.icons (libXcursor) and
// ~/.Xdefaults with ~/.Xdefaults-<host> (libX11's resources). Each is opened there with a plain
// open, so a FIFO holds the start for good, and /dev/zero as ~/.Xauthority or a theme's
// index.theme is read without end. These keep the libraries from such a file, which is named in
// the note of files skipped (see RegularFile.h); regular files are left to the libraries as they are.
#pragma once

// Before the display connection and before any other thread runs (it may set the environment
// the libraries read: XAUTHORITY, XCURSOR_PATH).
void KeepXLibrariesFromOddUserFiles();

// Once the display is open (`display` is its Xlib Display, or null off X) and before any window
// is shown: where ~/.Xdefaults or ~/.Xdefaults-<host> is not a regular file, the display's
// resources are loaded as libX11 loads them, without that file.
void KeepXResourcesFromOddUserFiles(void* display);
