#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace pg {

// How many CPUs this process may run on: those its affinity allows (taskset, a
// container's cpuset), fewer when a CPU quota on its control group or on one
// above it pays for fewer (cgroup v2 `cpu.max`, v1 `cpu.cfs_quota_us`). At least 1.
// Reads files: call it at start.
int usableCpus();

// The CPUs a `cpu.max` text ("QUOTA PERIOD", or "max PERIOD" for none) pays
// for, rounded up; none when it sets no limit or cannot be read.
std::optional<int> cpuQuota(std::string_view cpuMax);

// The tightest quota on the way up from this process's groups, in CPUs rounded up,
// read from the files under `root` as if it were "/": proc/self/mountinfo says
// where each cgroup hierarchy with the cpu controller is mounted (v2, or v1 beside
// it) and which group its mount shows as its top (a container sees its own group
// as "/"), proc/self/cgroup which group the process is in. None when no group on
// the way sets one, or nothing can be read.
std::optional<int> cgroupCpuQuota(const std::filesystem::path& root);

}  // namespace pg
