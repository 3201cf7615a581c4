#pragma once

namespace pg {

// Puts the calling thread at the lowest CPU priority an unprivileged process may
// take: SCHED_IDLE where the kernel allows it, else nice 19. Threads it starts
// afterwards (a GL driver's rasteriser threads) inherit it, so call it before
// making the context. Logs the outcome once per process.
void lowerThisThreadToBackground();

// The number of rasteriser threads a software GL driver should use when the user
// said nothing: half of `cpus` (those the process may use, see usableCpus), at
// least one, so the user's own work keeps the rest. Sets LP_NUM_THREADS unless
// the user did.
// Only the software driver reads it, when its context is made; call it while no
// other thread touches the environment.
void limitSoftwareRasteriserThreads(unsigned cpus);

}  // namespace pg
