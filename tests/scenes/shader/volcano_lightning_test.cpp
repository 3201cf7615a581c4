#include "scenes/shader/volcano_lightning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace pg {
namespace {

int busy(const EventSlots& slots) {
  return int(std::count_if(slots.begin(), slots.end(), [](const Float4& s) { return s.w != 0; }));
}

// Steps the schedule at 30 per second from `from` to `to`, like the scene does.
struct Schedule {
  Random random{7};
  bool fast = false;
  VolcanoLightning lightning{random, [this] { return fast; }};
  EventSlots slots{};
  void until(double from, double to, const std::function<void()>& each = {}) {
    for (double T = from; T < to; T += 1.0 / 30) {
      lightning.update(slots, T);
      if (each) each();
    }
  }
};

TEST(VolcanoLightning, FirstBurstAtThreeSecondsOfOneToThreeBoltsInARow) {
  for (uint64_t seed = 1; seed <= 40; seed++) {
    Schedule run;
    run.random.reseed(seed);
    run.lightning.update(run.slots, 2.99);
    EXPECT_EQ(busy(run.slots), 0);
    run.lightning.update(run.slots, 3.0);
    const int bolts = busy(run.slots);
    ASSERT_GE(bolts, 1);
    ASSERT_LE(bolts, 3);
    // Placed from the first slot on, one after the other.
    for (int i = 0; i < bolts; i++) {
      const Float4& s = run.slots[size_t(i)];
      EXPECT_EQ(s.w, 1.0f);
      EXPECT_GE(s.x, -1.0f);
      EXPECT_LE(s.x, 1.0f);
      EXPECT_GE(s.z, 0.0f);
      EXPECT_LE(s.z, 100.0f);
      // bolt i starts gap × i after the burst, gap 0.15 … 0.5
      EXPECT_GE(s.y, 3.0f + 0.15f * float(i) - 1e-4f) << i;
      EXPECT_LE(s.y, 3.0f + 0.5f * float(i) + 1e-4f) << i;
    }
    EXPECT_GE(run.lightning.next(), 3.0 + 2.5);
    EXPECT_LE(run.lightning.next(), 3.0 + 9.0);
  }
}

TEST(VolcanoLightning, BoltsLeaveTheirSlotOneSecondAfterTheirStart) {
  Schedule run;
  run.lightning.update(run.slots, 3.0);  // the first burst, cleared away: next ≥ 5.5
  run.slots = {};
  run.slots[20] = {0.5f, 5.0f, 42.0f, 1.0f};  // retiring looks at every slot
  run.slots[0] = {0.5f, 5.4f, 42.0f, 1.0f};
  run.lightning.update(run.slots, 6.0);
  EXPECT_EQ(run.slots[20].w, 1.0f);  // exactly one second: still there
  run.lightning.update(run.slots, 6.01);
  EXPECT_EQ(run.slots[20].w, 0.0f);
  EXPECT_EQ(run.slots[20].x, 0.0f);
  EXPECT_EQ(run.slots[20].y, 0.0f);
  EXPECT_EQ(run.slots[0].w, 1.0f);
  run.lightning.update(run.slots, 6.41);
  EXPECT_EQ(run.slots[0].w, 0.0f);
}

TEST(VolcanoLightning, DelaysBetweenBurstsAndSlotReuse) {
  for (bool fast : {false, true}) {
    Schedule run;
    run.fast = fast;
    std::vector<double> bursts;
    double lastNext = run.lightning.next();
    std::set<int> slotsUsed;
    int maxAlive = 0;
    run.until(0, 600, [&] {
      if (run.lightning.next() != lastNext) {
        bursts.push_back(lastNext);
        lastNext = run.lightning.next();
      }
      for (int i = 0; i < 72; i++)
        if (run.slots[size_t(i)].w != 0) slotsUsed.insert(i);
      maxAlive = std::max(maxAlive, busy(run.slots));
    });
    ASSERT_GT(bursts.size(), 10u) << fast;
    const double lo = fast ? 0.3 : 2.5, hi = fast ? 0.8 : 9.0;
    for (size_t i = 1; i < bursts.size(); i++) {
      // a burst starts on the first step at or after its time
      EXPECT_GE(bursts[i] - bursts[i - 1], lo - 1e-6) << fast << " " << i;
      EXPECT_LE(bursts[i] - bursts[i - 1], hi + 1.0 / 30 + 1e-6) << fast << " " << i;
    }
    // Freed slots are taken again: only the first few (never past 16) are ever used.
    EXPECT_LE(*slotsUsed.rbegin(), 15);
    EXPECT_LE(maxAlive, 16);
    if (!fast) {
      EXPECT_LE(*slotsUsed.rbegin(), 5);
    }
  }
}

TEST(VolcanoLightning, AFullHeadDropsTheRestOfTheBurst) {
  Schedule run;
  for (size_t i = 0; i < 16; i++) run.slots[i] = {0, 2.9f, 1, 1};
  run.lightning.update(run.slots, 3.0);
  EXPECT_EQ(busy(run.slots), 16);
  for (size_t i = 16; i < 72; i++) EXPECT_EQ(run.slots[i].w, 0.0f);
  EXPECT_GE(run.lightning.next(), 5.5);  // the schedule moves on
  // Two slots come free: the next burst takes the first of them first and never
  // spills past the first 16.
  const double at = run.lightning.next();
  for (size_t i = 0; i < 16; i++) run.slots[i] = {0, float(at - 0.1), 1, 1};
  run.slots[3] = {};
  run.slots[9] = {};
  run.lightning.update(run.slots, at);
  EXPECT_EQ(run.slots[3].w, 1.0f);
  EXPECT_NEAR(run.slots[3].y, at, 1e-3);
  EXPECT_GE(busy(run.slots), 15);
  for (size_t i = 16; i < 72; i++) EXPECT_EQ(run.slots[i].w, 0.0f);
}

TEST(VolcanoLightning, TheSettingIsReadAtEveryBurst) {
  Schedule run;
  run.until(0, 3.05);
  EXPECT_GE(run.lightning.next() - 3.0, 2.5);
  run.fast = true;
  const double at = run.lightning.next();
  run.lightning.update(run.slots, at);
  EXPECT_GE(run.lightning.next() - at, 0.3);
  EXPECT_LE(run.lightning.next() - at, 0.8);
}

TEST(VolcanoLightning, AfterTheHourlyWrapPendingBoltsGoAndABurstStartsAtOnce) {
  Schedule run;
  run.until(3590, 3600);
  run.slots[5] = {0.2f, 3599.9f, 7, 1};  // still pending at the wrap
  ASSERT_GT(run.lightning.next(), 3599.0);
  run.lightning.update(run.slots, 0.0);
  EXPECT_EQ(run.slots[5].w, 0.0f);  // more than 5 s ahead of the new time
  int bolts = 0;
  for (const Float4& s : run.slots)
    if (s.w != 0) {
      bolts++;
      EXPECT_LT(s.y, 1.6f);
    }
  EXPECT_GE(bolts, 1);
  EXPECT_LE(run.lightning.next(), 9.0);
}

}  // namespace
}  // namespace pg
