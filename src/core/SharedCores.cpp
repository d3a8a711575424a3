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
    int usable = CoresForLength(seconds, cores);
    // Many short files: side by side, one core each, they cost no join, and the run's tail, the
    // last of them ending while cores idle, is short against the whole.
    if (seconds < kLongFileSeconds && untaken >= kWavesSideBySide * free)
        usable = 1;
    if (usable >= 2 && free == 1 && othersRunning && untaken > 0)
        return 0;
    return std::min(free, usable);
}

int RunningCores(double seconds, int startedOn, int cores)
{
    return startedOn < 2 ? startedOn : std::max(startedOn, CoresForLength(seconds, cores));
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
