#pragma once

#include <QIcon>

// The program's own picture at 16 and 32 pixels, for its windows. Decoded from the PNGs in the
// resources without Qt's image readers, whose first use scans every image format plugin installed:
// about 2 ms of the start-up, before the main window is shown.
QIcon ProgramIcon();
