#include "core/SharedCores.h"

#include "CpuBudget.h"

#include <algorithm>
#include <cmath>

int UsableCores()
{
    return gogo::usableCores();
}

int ThreadsWanted(double next, double waiting, const std::vector<RunningShare>& running, int cores)
{
    double left = std::max(0.0, waiting);
    for (const RunningShare& encoder : running)
        left += std::max(0.0, encoder.left);
    // Each core's part of what is left, were it shared out evenly.
    const double even = left / std::max(1, cores);
    if (even <= 0 || next <= 0)
        return 1;
    return std::clamp(int(std::ceil(next / even - 1e-6)), 1, std::max(1, cores));
}

int ThreadsForNext(double next, double waiting, const std::vector<RunningShare>& running, int cores)
{
    int busy = 0;
    for (const RunningShare& encoder : running)
        busy += encoder.threads;
    const int free = cores - busy;
    if (free <= 0)
        return 0;
    const int wanted = ThreadsWanted(next, waiting, running, cores);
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
