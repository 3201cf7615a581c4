#include "desktop/harness/cpu_ticks.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace pg::testing {

std::optional<uint64_t> cpuTicks(pid_t pid) {
  // The process's own stat sums its threads, living and ended; a thread's stat
  // under task/ would miss the others.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The name may hold spaces and parentheses: fields count from its last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  uint64_t utime = 0, stime = 0;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::stoull(field);
    if (n == 15) stime = std::stoull(field);
    if (n == 15) return utime + stime;
  }
  return std::nullopt;
}

std::optional<uint64_t> ranOrWaitedNanos(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  if (error) return std::nullopt;
  uint64_t sum = 0;
  for (const auto& task : tasks) {
    // "run wait timeslices"; a thread that ends meanwhile is simply not counted.
    std::ifstream in(task.path() / "schedstat");
    uint64_t ran = 0, waited = 0;
    if (in >> ran >> waited) sum += ran + waited;
  }
  return sum;
}

}  // namespace pg::testing
