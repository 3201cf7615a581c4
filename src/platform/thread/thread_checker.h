#pragma once
#include <atomic>
#include <thread>

// Checks are on in Debug builds and in every sanitizer build; release builds keep
// neither the owner nor the check.
#if !defined(NDEBUG) || defined(PG_THREAD_CHECKS)
#define PG_THREAD_CHECKS_ON 1
#else
#define PG_THREAD_CHECKS_ON 0
#endif

namespace pg {

// The thread an object belongs to. An object keeps one and checks it at the top of
// every method meant for that thread; a call from any other thread ends the
// program at once with both threads named, before it can race.
//
// It binds to the thread that makes it, or, once detached (an object made on one
// thread and handed to the thread that uses it), to the first thread that checks.
class ThreadChecker {
 public:
  ThreadChecker() = default;
  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

#if PG_THREAD_CHECKS_ON
  // True on the owning thread (and binds a detached checker to this one).
  bool onOwningThread() const;
  // The next check binds to whichever thread makes it.
  void detach() {
    owner_.store(std::thread::id(), std::memory_order_relaxed);
  }
  // Fails the program, naming the caller, unless called on the owning thread.
  void check(const char* file, int line, const char* function) const;

 private:
  mutable std::atomic<std::thread::id> owner_{std::this_thread::get_id()};
#else
  bool onOwningThread() const {
    return true;
  }
  void detach() {}
  void check(const char*, int, const char*) const {}
#endif
};

}  // namespace pg

// At the top of a method meant for one thread: PG_CHECK_THREAD(thread_);
#if PG_THREAD_CHECKS_ON
#define PG_CHECK_THREAD(checker) (checker).check(__FILE__, __LINE__, __PRETTY_FUNCTION__)
#else
#define PG_CHECK_THREAD(checker) ((void)0)
#endif
