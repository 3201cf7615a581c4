/*
 * Checks how many CPUs the process may use, from its affinity mask and its cgroup quotas, and how
 * many threads the software rasteriser gets from that count. The quota tests build a small
 * imitation of /proc and /sys under a temporary directory and pass its root in, so the machine's
 * own cgroups play no part in them. An empty optional stands for no limit throughout, as distinct
 * from a limit of one. The affinity test is the exception that works on the real process state,
 * and it puts that back when done.
 */
#include "platform/thread/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/thread/background_priority.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

namespace fs = std::filesystem;

// A file-system root as the process would see it: mountinfo, its own groups and
// the cgroup files, each path relative to "/".
void lay(const fs::path& root, const std::map<std::string, std::string>& files) {
  // Paths must have no leading slash: joining an absolute path would drop the root and write to
  // the real file system. Parent directories are made first because an ofstream does not create
  // them.
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
}

// In a mountinfo line the fourth field is the part of the hierarchy that is mounted, the fifth is
// where it is mounted, and the type follows the lone dash.
constexpr const char* kV2Only =
    "22 1 0:21 / /proc rw - proc proc rw\n"
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// Debian's hybrid layout: the cpu controller on v1, an empty v2 beside it.
constexpr const char* kHybrid =
    "31 25 0:27 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
    "33 25 0:29 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
    "34 25 0:30 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";

TEST(UsableCpus, ACgroupQuotaIsRoundedUpAndNoneOrNonsenseSetsNoLimit) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"200000 100000\n", 2},
      {"150000 100000", 2},
      {"50000 100000", 1},
      {"max 100000\n", {}},
      {"", {}},
      {"100000", {}},
      {"-1 100000", {}},
      {"100000 0", {}},
      {"abc 100000", {}},
      {"100000 100000x", {}},
  };
  // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, and 50000 / 100000 gives 1.
  // A missing period, a zero period, a negative quota or trailing text each give no limit, while a
  // missing final newline is accepted.
  for (const auto& [text, want] : cases) EXPECT_EQ(cpuQuota(text), want) << text;
}

TEST(UsableCpus, NoMoreThanTheAffinityAllows) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  const int allowed = CPU_COUNT(&set);
  EXPECT_GE(usableCpus(), 1);
  EXPECT_LE(usableCpus(), allowed);
  // Narrowed to one CPU, the count follows.
  cpu_set_t one;
  CPU_ZERO(&one);
  // The CPU is picked from the current mask because CPU 0 may not be in it, and the kernel rejects
  // a mask with no permitted CPU.
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(usableCpus(), 1);
  // The mask belongs to the calling thread and would otherwise stay narrowed for the tests that
  // follow. The checks before this are EXPECTs, so a failed count still gets here.
  sched_setaffinity(0, sizeof(set), &set);
}

// One imitation system: the text shown on failure, the files to lay out, and the limit expected
// from them, empty for none.
struct QuotaCase {
  const char* what;
  std::map<std::string, std::string> files;
  std::optional<int> cpus;
};

class CgroupQuota : public ::testing::TestWithParam<QuotaCase> {};

// Each case is a test of its own with a fresh root, so files of one layout cannot leak into the
// next.
TEST_P(CgroupQuota, IsTheTightestOnTheWayUp) {
  TempDir root;
  lay(root.path(), GetParam().files);
  EXPECT_EQ(cgroupCpuQuota(root.path()), GetParam().cpus) << GetParam().what;
}

// The smallest limit found wins, whichever level or version it comes from. In the hybrid case v1
// gives 800000 / 100000 = 8 and v2 gives 2.5, rounded up to 3, so the answer is 3. In the
// container v1 case the mount's root field equals the group's path, /docker/abc, so the quota
// files lie directly at the mount point and not in a docker/abc directory below it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CgroupQuota,
    ::testing::Values(
        QuotaCase{"a container's own group, one and a half CPUs: two",
                  {{"proc/self/mountinfo", kV2Only},
                   {"proc/self/cgroup", "0::/\n"},
                   {"sys/fs/cgroup/cpu.max", "150000 100000\n"}},
                  2},
        QuotaCase{"no limit on the group, two CPUs on its parent",
                  {{"proc/self/mountinfo", kV2Only},
                   {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
                   {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"},
                   {"sys/fs/cgroup/user.slice/cpu.max", "200000 100000\n"}},
                  2},
        QuotaCase{"the child's half CPU under a parent's four: one",
                  {{"proc/self/mountinfo", kV2Only},
                   {"proc/self/cgroup", "0::/a/b\n"},
                   {"sys/fs/cgroup/a/b/cpu.max", "50000 100000\n"},
                   {"sys/fs/cgroup/a/cpu.max", "400000 100000\n"}},
                  1},
        QuotaCase{"no quota anywhere",
                  {{"proc/self/mountinfo", kV2Only},
                   {"proc/self/cgroup", "0::/a\n"},
                   {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
                  std::nullopt},
        QuotaCase{"v1 cpu controller, three CPUs, the mount showing the group as its top",
                  {{"proc/self/mountinfo",
                    "33 25 0:29 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup "
                    "rw,cpu,cpuacct\n"},
                   {"proc/self/cgroup", "5:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "300000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                  3},
        QuotaCase{"v1 without a quota (-1)",
                  {{"proc/self/mountinfo", kHybrid},
                   {"proc/self/cgroup", "4:cpu,cpuacct:/\n0::/\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
                  std::nullopt},
        QuotaCase{"hybrid: a v1 quota of eight and a tighter v2 one of two and a half",
                  {{"proc/self/mountinfo", kHybrid},
                   {"proc/self/cgroup", "4:cpu,cpuacct:/\n0::/s\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "800000\n"},
                   {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
                   {"sys/fs/cgroup/unified/s/cpu.max", "250000 100000\n"}},
                  3},
        QuotaCase{"a group outside the namespace's view is read from its top",
                  {{"proc/self/mountinfo", kV2Only},
                   {"proc/self/cgroup", "0::/../../elsewhere\n"},
                   {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
                  1},
        QuotaCase{"unreadable quota files are no quota",
                  {{"proc/self/mountinfo", kV2Only},
                   {"proc/self/cgroup", "0::/a\n"},
                   {"sys/fs/cgroup/a/cpu.max", "lots 100000\n"},
                   {"sys/fs/cgroup/cpu.max", "100000 0\n"}},
                  std::nullopt},
        QuotaCase{"no cgroup mounted",
                  {{"proc/self/mountinfo", "22 1 0:21 / /proc rw - proc proc rw\n"},
                   {"proc/self/cgroup", "0::/\n"}},
                  std::nullopt},
        QuotaCase{"nothing readable at all", {}, std::nullopt}));

// The halving rounds down, 15 to 7 and 3 to 1, and a single CPU would give 0 but for the floor of
// one. The count comes back as text.
TEST(RasteriserThreads, HalfTheUsableCpusAndAtLeastOne) {
  for (const auto& [cpus, count] :
       {std::pair{1u, "1"}, {2u, "1"}, {3u, "1"}, {8u, "4"}, {15u, "7"}})
    EXPECT_EQ(softwareRasteriserThreads(cpus, std::nullopt), count) << cpus;
  EXPECT_EQ(softwareRasteriserThreads(8, ""), "4");  // set but empty says nothing
}

// The user's text is passed through untouched: 15 CPUs would give 7, and even the floor of one is
// not applied to a given 0.
TEST(RasteriserThreads, TheUsersOwnCountStands) {
  EXPECT_EQ(softwareRasteriserThreads(15, "0"), "0");
}

}  // namespace
}  // namespace pg::testing
