// How many cores this process may use: its affinity mask, capped by the cgroup's CPU quota.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gogo {

// The cores a cgroup v2 "cpu.max" file grants ("QUOTA PERIOD", or "max PERIOD" for no limit).
std::optional<double> parseCpuMax(std::string_view text);

// The cgroup v2 path in a /proc/PID/cgroup file ("0::/PATH"), or nothing.
std::optional<std::string> parseCgroupPath(std::string_view text);

// At least 1.
int usableCores();

} // namespace gogo
