#include "FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>

namespace {

void* LoadFontConfiguration(void*)
{
    FcInit();
    return nullptr;
}

} // namespace

FontConfigWarmUp::FontConfigWarmUp()
{
    // Left to the scheduler, the thread often starts on the main thread's core, and the two then
    // share it: the display connection took as long as the fonts saved. So it goes to any other
    // core this process may use, and is not started where there is none.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int current = sched_getcpu();
    if (current < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    CPU_CLR(current, &allowed);
    if (CPU_COUNT(&allowed) == 0)
        return;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
    started = pthread_create(&thread, &attributes, LoadFontConfiguration, nullptr) == 0;
    pthread_attr_destroy(&attributes);
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    if (started)
        pthread_join(thread, nullptr);
}
