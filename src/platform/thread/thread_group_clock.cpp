/*
 * Adds up the CPU time of chosen threads. A caller can list the threads before and after starting
 * some, pass both lists to addStartedBetween(), and then poll seconds(), which reads a kernel
 * clock per live member. Members are not removed.
 */
#include "platform/thread/thread_group_clock.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace pg {
namespace {

// Linux names another thread's CPU clock by its id: the same encoding
// pthread_getcpuclockid uses, which we cannot call for threads a driver started.
clockid_t threadCpuClock(pid_t tid) {
  // The id is inverted and shifted above three low bits: id 1 becomes ...11110000, and with 4 and
  // 2 set the clock id is -10.
  constexpr clockid_t kPerThread = 4, kSched = 2;
  return clockid_t((~unsigned(tid)) << 3) | kPerThread | kSched;
}

}  // namespace

pid_t ThreadGroupClock::currentThread() {
  return pid_t(syscall(SYS_gettid));
}

size_t ThreadGroupClock::listThreads(std::array<pid_t, kMaxThreads>& out) {
  size_t n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    if (n < out.size()) out[n++] = pid_t(std::atol(e->d_name));
  }
  closedir(dir);
  // The binary search in addStartedBetween() needs its `before` list in ascending order.
  std::sort(out.begin(), out.begin() + long(n));
  return n;
}

bool ThreadGroupClock::add(pid_t tid) {
  for (size_t i = 0; i < count_; i++)
    if (members_[i].tid == tid) return true;
  if (count_ == members_.size()) return false;
  members_[count_++] = Member{tid, 0, false};
  return true;
}

void ThreadGroupClock::addStartedBetween(const std::array<pid_t, kMaxThreads>& before,
                                         size_t beforeCount,
                                         const std::array<pid_t, kMaxThreads>& after,
                                         size_t afterCount) {
  for (size_t i = 0; i < afterCount; i++)
    if (!std::binary_search(before.begin(), before.begin() + long(beforeCount), after[i]))
      add(after[i]);
}

double ThreadGroupClock::seconds() {
  double total = 0;
  for (size_t i = 0; i < count_; i++) {
    Member& m = members_[i];
    timespec ts{};
    // A failed read marks the member for good; its last reading stays in the total, so the sum
    // does not drop when a thread ends.
    if (!m.gone && clock_gettime(threadCpuClock(m.tid), &ts) == 0)
      m.last = double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    else
      m.gone = true;  // a reused id would belong to someone else
    total += m.last;
  }
  return total;
}

}  // namespace pg
