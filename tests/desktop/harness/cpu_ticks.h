#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace pg::testing {

// The CPU time a process has used, user plus system, in clock ticks (sysconf
// _SC_CLK_TCK a second): every thread it has or had counts. None once it is gone.
std::optional<uint64_t> cpuTicks(pid_t pid);

// Nanoseconds the process's living threads have run plus waited to run. A process
// that slept all along leaves it standing; one starved by a busy machine has no
// CPU time to show either, but its wait grows. None once it is gone.
std::optional<uint64_t> ranOrWaitedNanos(pid_t pid);

}  // namespace pg::testing
