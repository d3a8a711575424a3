// Loads the desktop's font configuration on another core while the program connects to the display.
// Parsing fontconfig's fifty-odd configuration files takes about 8 ms, which the first text drawn
// would otherwise wait for; Qt's own call to FcInit then finds the work done. First it looks at the
// user's own font files: where one is a FIFO or a device, fontconfig is kept from all of them.
#pragma once

#include <pthread.h>

class FontConfigWarmUp {
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

private:
    pthread_t thread = {};
    bool started = false;
};
