#include "core/SharedCores.h"

#include "CpuBudget.h"

#include <algorithm>
#include <cmath>

int UsableCores()
{
    return gogo::usableCores();
}

int ThreadsForNext(double next, double waiting, const std::vector<RunningShare>& running, int cores)
{
    int busy = 0;
    double left = std::max(0.0, waiting);
    for (const RunningShare& encoder : running) {
        busy += encoder.threads;
        left += std::max(0.0, encoder.left);
    }
    const int free = cores - busy;
    if (free <= 0)
        return 0;
    // Each core's part of what is left, were it shared out evenly.
    const double even = left / cores;
    int wanted = 1;
    if (even > 0 && next > 0)
        wanted = std::clamp(int(std::ceil(next / even - 1e-6)), 1, cores);
    if (wanted <= free)
        return wanted;
    // How soon the running encoders give back enough cores, taken to run at the pace they have now.
    std::vector<std::pair<double, int>> ends;
    for (const RunningShare& encoder : running)
        ends.emplace_back(std::max(0.0, encoder.left) / std::max(1, encoder.threads), encoder.threads);
    std::sort(ends.begin(), ends.end());
    double wait = 0;
    int freed = free;
    for (const auto& [end, threads] : ends) {
        if (freed >= wanted)
            break;
        wait = end;
        freed += threads;
    }
    return next / free <= wait + next / wanted ? free : 0;
}
