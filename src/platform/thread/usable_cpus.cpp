#include "platform/thread/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pg {
namespace {

namespace fs = std::filesystem;

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string firstWord(const fs::path& path) {
  std::istringstream in(readFile(path));
  std::string word;
  in >> word;
  return word;
}

bool hasOption(const std::string& options, const std::string& name) {
  std::istringstream in(options);
  for (std::string o; std::getline(in, o, ',');)
    if (o == name) return true;
  return false;
}

// A cgroup hierarchy that may carry a CPU quota: where it is mounted and which
// group its mount shows as its top.
struct CpuMount {
  bool v2 = false;
  std::string mountPoint;
  std::string top;
};

std::vector<CpuMount> cpuMounts(const fs::path& root) {
  std::vector<CpuMount> out;
  std::istringstream lines(readFile(root / "proc/self/mountinfo"));
  for (std::string line; std::getline(lines, line);) {
    // id parent dev top mountpoint options [optional...] - type source superoptions
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string word; in >> word;) f.push_back(word);
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 5 || dash == f.end() || f.end() - dash < 4) continue;
    const std::string& type = *(dash + 1);
    if (type == "cgroup2" || (type == "cgroup" && hasOption(*(dash + 3), "cpu")))
      out.push_back({type == "cgroup2", f[4], f[3]});
  }
  return out;
}

// The process's group in the v2 hierarchy ("0::/path") or in the v1 one with the
// cpu controller ("4:cpu,cpuacct:/path").
std::optional<std::string> groupOf(const fs::path& root, bool v2) {
  std::istringstream lines(readFile(root / "proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);) {
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    if (v2 ? line.compare(0, a, "0") == 0 && controllers.empty() : hasOption(controllers, "cpu"))
      return line.substr(b + 1);
  }
  return std::nullopt;
}

std::optional<int> quotaIn(const fs::path& group, bool v2) {
  if (v2) return cpuQuota(readFile(group / "cpu.max"));
  // v1 says -1 for no quota, which cpuQuota reads as none.
  return cpuQuota(firstWord(group / "cpu.cfs_quota_us") + " " +
                  firstWord(group / "cpu.cfs_period_us"));
}

std::optional<int> tighter(std::optional<int> a, std::optional<int> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// From the process's group up to the top its mount shows, that top included.
std::optional<int> quotaOnTheWayUp(const fs::path& root, const CpuMount& mount) {
  const std::optional<std::string> group = groupOf(root, mount.v2);
  if (!group) return std::nullopt;
  // Outside a cgroup namespace the mount's top is a prefix of the group.
  std::string relative = *group;
  if (mount.top != "/" && relative.compare(0, mount.top.size(), mount.top) == 0)
    relative = relative.substr(mount.top.size());
  fs::path inside = fs::path(relative).relative_path().lexically_normal();
  // A group outside the namespace's view ("/../..") is read from the top it shows.
  if (!inside.empty() && *inside.begin() == "..") inside.clear();
  const fs::path top = root / fs::path(mount.mountPoint).relative_path();
  std::optional<int> tightest;
  for (;;) {
    tightest = tighter(tightest, quotaIn(inside.empty() ? top : top / inside, mount.v2));
    if (inside.empty()) break;
    inside = inside.parent_path();
  }
  return tightest;
}

}  // namespace

std::optional<int> cpuQuota(std::string_view cpuMax) {
  while (!cpuMax.empty() && (cpuMax.back() == '\n' || cpuMax.back() == ' '))
    cpuMax.remove_suffix(1);
  const size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto quota = number(cpuMax.substr(0, space));
  const auto period = number(cpuMax.substr(space + 1));
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return std::max(1, int(std::ceil(*quota / *period - 1e-9)));
}

std::optional<int> cgroupCpuQuota(const fs::path& root) {
  std::optional<int> tightest;
  for (const CpuMount& mount : cpuMounts(root))
    tightest = tighter(tightest, quotaOnTheWayUp(root, mount));
  return tightest;
}

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set)
                                                       : int(std::thread::hardware_concurrency());
  if (auto quota = cgroupCpuQuota("/")) n = std::min(n, *quota);
  return std::max(1, n);
}

}  // namespace pg
