#pragma once
#include <optional>
#include <string_view>

namespace pg {

// How many CPUs this process may run on: those its affinity allows, fewer when
// its cgroup's CPU quota (cgroup v2 `cpu.max`) pays for fewer. At least 1.
int usableCpus();

// The CPUs a `cpu.max` text ("QUOTA PERIOD", or "max PERIOD" for none) pays
// for, rounded up; none when it sets no limit or cannot be read.
std::optional<int> cpuQuota(std::string_view cpuMax);

}  // namespace pg
