// How many cores this process may use: its affinity mask, capped by the cgroup's CPU quota.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gogo {

// The cores a cgroup v2 "cpu.max" file grants ("QUOTA PERIOD", or "max PERIOD" for no limit).
std::optional<double> parseCpuMax(std::string_view text);

// The cgroup v2 path in a /proc/PID/cgroup file ("0::/PATH"), or nothing.
std::optional<std::string> parseCgroupPath(std::string_view text);

// The cores the affinity mask grants, capped by each quota found up the cgroup tree; a fraction of a
// core still runs a thread, so 1.5 cores allow 2. At least 1.
int coresWithin(int affinityCores, const std::vector<double>& quotas);

// coresWithin() of what this process reads from the system.
int usableCores();

} // namespace gogo
