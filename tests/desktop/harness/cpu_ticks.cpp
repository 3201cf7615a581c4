#include "desktop/harness/cpu_ticks.h"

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

}  // namespace pg::testing
