/*
 * Leaves CPU time to other work in two independent ways: lowering the calling thread's priority,
 * and limiting a software driver's threads through the environment. The first falls back from the
 * idle policy to nice and reports failure only in the log. The second yields to a count the user
 * gave.
 */
#include "platform/thread/background_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log/log.h"

namespace pg {
namespace {
enum class BackgroundPriority { idle, nice, unchanged };
}  // namespace

void lowerThisThreadToBackground() {
  static std::atomic<bool> logged{false};
  BackgroundPriority result = BackgroundPriority::unchanged;
  std::string why;
  sched_param param{};
  // SCHED_IDLE accepts no static priority but 0.
  param.sched_priority = 0;
  // pid 0 is the calling thread: scheduling policy and nice are per thread on Linux.
  if (sched_setscheduler(0, SCHED_IDLE, &param) == 0) {
    result = BackgroundPriority::idle;
  } else {
    // Taken before the next system calls can overwrite errno.
    why = std::strerror(errno);
    const pid_t tid = pid_t(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, id_t(tid), 19) == 0)
      result = BackgroundPriority::nice;
    else
      why += std::string("; nice 19: ") + std::strerror(errno);
  }
  // The exchange lets one thread log; later callers are still lowered, silently.
  if (!logged.exchange(true)) {
    switch (result) {
      case BackgroundPriority::idle:
        log("render: drawing at idle CPU priority (SCHED_IDLE)");
        break;
      case BackgroundPriority::nice:
        log("render: drawing at nice 19 (SCHED_IDLE refused: " + why + ")");
        break;
      case BackgroundPriority::unchanged:
        log("render: could not lower the drawing priority (" + why + ")");
        break;
    }
  }
}

std::string softwareRasteriserThreads(unsigned cpus, const std::optional<std::string>& userSet) {
  if (userSet && !userSet->empty()) return *userSet;
  // 8 CPUs give 4 threads; 1 halves to 0 and is raised to 1.
  return std::to_string(std::max(1u, cpus / 2));
}

std::string limitSoftwareRasteriserThreads(unsigned cpus,
                                           const std::optional<std::string>& userSet) {
  const std::string count = softwareRasteriserThreads(cpus, userSet);
  // An empty variable counts as unset, so the overwrite flag must be 1 to replace it.
  if (!userSet || userSet->empty()) setenv("LP_NUM_THREADS", count.c_str(), 1);
  return count;
}

}  // namespace pg
