#include "core/SharedCores.h"

#include "CpuBudget.h"

#include <algorithm>
#include <cmath>

int UsableCores()
{
    return gogo::usableCores();
}

int CoresForLength(double seconds, int cores)
{
    // The encoder's longest segment: 1536 frames of 1152 samples at 44.1 kHz.
    constexpr double kSegmentSeconds = 1536 * 1152 / 44100.0;
    if (!(seconds > 0))
        return 1;
    return std::clamp(int(std::ceil(seconds / kSegmentSeconds - 1e-9)), 1, std::max(1, cores));
}

int StartingCores(double seconds, int untaken, int free, bool othersRunning, int cores)
{
    if (free <= 0)
        return 0;
    // Side by side, each costs no join, and no core idles between one segment's end and the next
    // file's start: on an album that ends the run much sooner than cutting each song, earliest first.
    if (seconds < kLongFileSeconds)
        return 1;
    const int usable = CoresForLength(seconds, cores);
    // Started on one while others hold the rest, it would end long after the files behind it.
    if (usable >= 2 && free == 1 && othersRunning && untaken > 0)
        return 0;
    return std::min(free, usable);
}

int RunningCores(double seconds, int startedOn, int untaken, int cores)
{
    // A waiting file is started on the freed core rather than a shorter one cut further.
    if (seconds < kLongFileSeconds && untaken > 0)
        return startedOn;
    return std::max(startedOn, CoresForLength(seconds, cores));
}

std::vector<int> ShareInListOrder(const std::vector<FileCores>& files, int free)
{
    std::vector<int> shares(files.size(), 0);
    for (size_t i = 0; i < files.size() && free > 0; ++i) {
        shares[i] = std::clamp(files[i].usable - files[i].held, 0, free);
        free -= shares[i];
    }
    return shares;
}
