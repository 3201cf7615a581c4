#include "platform/thread/thread_checker.h"

#if PG_THREAD_CHECKS_ON
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace pg {

bool ThreadChecker::onOwningThread() const {
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id owner = owner_.load(std::memory_order_relaxed);
  if (owner == std::thread::id() &&
      owner_.compare_exchange_strong(owner, self, std::memory_order_relaxed))
    return true;
  return owner == self;
}

void ThreadChecker::check(const char* file, int line, const char* function) const {
  if (onOwningThread()) return;
  // Straight to stderr: the log may itself be what is being called from the wrong
  // thread.
  std::fprintf(stderr, "%s:%d: %s called on thread %zx, but it belongs to thread %zx\n", file, line,
               function, std::hash<std::thread::id>{}(std::this_thread::get_id()),
               std::hash<std::thread::id>{}(owner_.load(std::memory_order_relaxed)));
  std::fflush(stderr);
  std::abort();
}

}  // namespace pg
#endif
