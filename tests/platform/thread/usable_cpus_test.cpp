#include "platform/thread/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace pg {
namespace {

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
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(usableCpus(), 1);
  sched_setaffinity(0, sizeof(set), &set);
}

}  // namespace
}  // namespace pg
