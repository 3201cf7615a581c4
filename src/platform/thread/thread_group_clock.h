#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>

namespace pg {

// The CPU time used so far by a fixed set of threads of this process: a drawing
// thread and the helper threads its GL driver started (which do the rasterising
// on a software driver, so the drawing thread's own clock sees little of it).
// Reading it makes no allocation and opens no file.
class ThreadGroupClock {
 public:
  static constexpr size_t kMaxThreads = 64;

  // The calling thread's id and the ids of every thread of the process now.
  static pid_t currentThread();
  // Fills `out` with the process's thread ids; returns how many (at most out.size()).
  static size_t listThreads(std::array<pid_t, kMaxThreads>& out);

  // Adds a thread; false when the group is full.
  bool add(pid_t tid);
  // Adds every thread in `after` that is not in `before`: those started in between.
  void addStartedBetween(const std::array<pid_t, kMaxThreads>& before, size_t beforeCount,
                         const std::array<pid_t, kMaxThreads>& after, size_t afterCount);
  size_t size() const { return count_; }

  // Seconds of CPU the group's live threads have used; a thread that ended counts
  // what it had when last read.
  double seconds();

 private:
  struct Member {
    pid_t tid = 0;
    double last = 0;
    bool gone = false;
  };
  std::array<Member, kMaxThreads> members_{};
  size_t count_ = 0;
};

}  // namespace pg
