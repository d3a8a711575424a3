/*
 * Works out a core count from the scheduler's affinity mask and the cgroup quotas. usableCores
 * gathers both, passing file text through parseCgroupPath and parseCpuMax, and coresWithin reduces
 * them to one number. A file that cannot be opened gives empty text, which the parsers report as
 * nothing found, so it sets no limit.
 */
#include "CpuBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <sstream>

namespace gogo {

namespace {

std::string readSmallFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

std::optional<double> parseCpuMax(std::string_view text)
{
    const std::string line(text.substr(0, text.find('\n')));
    std::istringstream in(line);
    std::string quota;
    long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(quota.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so a quota with anything behind its
    // digits counts as no limit. "150000 100000" gives 1.5.
    if (*end != '\0' || value <= 0)
        return std::nullopt;
    return double(value) / double(period);
}

std::optional<std::string> parseCgroupPath(std::string_view text)
{
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("0::", 0) == 0)
            return line.substr(3);
    }
    return std::nullopt;
}

int coresWithin(int affinityCores, const std::vector<double>& quotas)
{
    int cores = std::max(1, affinityCores);
    for (const double quota : quotas)
        cores = std::min(cores, std::max(1, int(std::ceil(quota))));
    return cores;
}

int usableCores()
{
    int affinity = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        affinity = CPU_COUNT(&set);

    // A quota anywhere up the cgroup tree limits us.
    std::vector<double> quotas;
    if (const auto path = parseCgroupPath(readSmallFile("/proc/self/cgroup"))) {
        std::string dir = "/sys/fs/cgroup" + (*path == "/" ? std::string() : *path);
        for (;;) {
            if (const auto quota = parseCpuMax(readSmallFile(dir + "/cpu.max")))
                quotas.push_back(*quota);
            const size_t slash = dir.rfind('/');
            // Tested after the read, so the mount point's own cpu.max counts too: /a/b is followed
            // by /a and then the mount point, where the walk ends.
            if (dir == "/sys/fs/cgroup" || slash == std::string::npos)
                break;
            dir.resize(slash);
        }
    }
    return coresWithin(affinity, quotas);
}

} // namespace gogo
