#pragma once
#include <optional>
#include <string>

namespace pg {

// Puts the calling thread at the lowest CPU priority an unprivileged process may
// take: SCHED_IDLE where the kernel allows it, else nice 19. Threads it starts
// afterwards (a GL driver's rasteriser threads) inherit it, so call it before
// making the context. Logs the outcome once per process.
void lowerThisThreadToBackground();

// The number of rasteriser threads a software GL driver should use: the user's
// LP_NUM_THREADS (`userSet`, as read at start) when given, else half of `cpus`
// (those the process may use, see usableCpus), at least one, so the user's own
// work keeps the rest.
std::string softwareRasteriserThreads(unsigned cpus, const std::optional<std::string>& userSet);
// Puts that number in LP_NUM_THREADS for the driver, which reads it when its
// context is made, unless the user set it; returns it. Call it before any thread
// starts.
std::string limitSoftwareRasteriserThreads(unsigned cpus,
                                           const std::optional<std::string>& userSet);

}  // namespace pg
