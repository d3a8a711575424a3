// Loads the desktop's font configuration on another core while the program connects to the display.
// Parsing fontconfig's fifty-odd configuration files takes about 8 ms, which the first text drawn
// would otherwise wait for; Qt's own call to FcInit then finds the work done.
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
