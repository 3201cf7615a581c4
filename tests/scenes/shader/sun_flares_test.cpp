/*
 * Drives the flare schedule with hand-picked times and checks what it writes into the event slots.
 * Each update first retires ended flares, then starts one if next() has been reached, and a
 * nonzero w marks a slot as taken. The seeds are fixed, so a run repeats exactly.
 */
#include "scenes/shader/sun_flares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pg {
namespace {

int busy(const EventSlots& slots) {
  return int(std::count_if(slots.begin(), slots.end(), [](const Float4& s) { return s.w != 0; }));
}

TEST(SunFlares, FirstFlareAtFourSecondsThenEveryEightToTwentySeconds) {
  Random random{3};
  SunFlares flares(random);
  EventSlots slots{};
  flares.update(slots, 3.99);
  EXPECT_EQ(busy(slots), 0);
  std::vector<double> starts;
  for (double T = 4.0; T < 600; T += 1.0 / 30) {
    const double due = flares.next();
    flares.update(slots, T);
    // next() changes only when a flare came due, so T is the step that started it.
    if (flares.next() != due) starts.push_back(T);
    EXPECT_LE(busy(slots), 2);  // 14 s of life, at least 8 s apart
  }
  ASSERT_GE(starts.size(), 25u);
  EXPECT_NEAR(starts[0], 4.0, 1e-9);
  for (size_t i = 1; i < starts.size(); i++) {
    EXPECT_GE(starts[i] - starts[i - 1], 8.0 - 1e-6);
    // A flare due between two steps starts on the later one, hence one step of slack on top of 20
    // s.
    EXPECT_LE(starts[i] - starts[i - 1], 20.0 + 1.0 / 30 + 1e-6);
  }
}

TEST(SunFlares, ASlotHoldsAngleStartAndStrengthForFourteenSeconds) {
  Random random{5};
  SunFlares flares(random);
  EventSlots slots{};
  flares.update(slots, 4.0);
  ASSERT_EQ(busy(slots), 1);
  const Float4 f = slots[0];
  EXPECT_EQ(f.w, 1.0f);
  EXPECT_EQ(f.y, 4.0f);
  EXPECT_GE(f.x, -0.32f);
  EXPECT_LE(f.x, 0.32f);
  EXPECT_GE(f.z, 0.4f);
  EXPECT_LE(f.z, 1.2f);
  flares.update(slots, 18.0);  // exactly 14 s: still there (a new one may come too)
  EXPECT_EQ(slots[0].y, 4.0f);
  // Only the old start must be gone, because a new flare may already have taken the slot.
  flares.update(slots, 18.01);
  EXPECT_NE(slots[0].y, 4.0f);
}

TEST(SunFlares, WhenTheFirstSixteenAreBusyTheFlareIsSkipped) {
  Random random{5};
  SunFlares flares(random);
  EventSlots slots{};
  for (size_t i = 0; i < 16; i++) slots[i] = {0, -9.5f, 1, 1};  // 13.5 s old
  flares.update(slots, 4.0);
  EXPECT_EQ(busy(slots), 16);
  for (size_t i = 16; i < 72; i++) EXPECT_EQ(slots[i].w, 0.0f);
  EXPECT_GE(flares.next(), 12.0);  // the schedule moves on
  EXPECT_LE(flares.next(), 24.0);
  // Slot reuse: once they end, the next flare takes the first slot.
  flares.update(slots, flares.next());
  // At 12 s or later the planted flares are at least 21.5 s old, so all sixteen retire before the
  // new one looks for a slot.
  EXPECT_EQ(busy(slots), 1);
  EXPECT_EQ(slots[0].w, 1.0f);
}

TEST(SunFlares, AfterTheHourlyWrapOldFlaresGoAndANewOneComesAtOnce) {
  Random random{9};
  SunFlares flares(random);
  EventSlots slots{};
  for (double T = 3590; T < 3600; T += 1.0 / 30) flares.update(slots, T);
  slots[7] = {0.1f, 3599.0f, 1, 1};
  // The next flare is still due far beyond 0.5, so only the handling of the wrap can start one
  // there.
  ASSERT_GT(flares.next(), 3600.0 - 1);
  flares.update(slots, 0.5);
  EXPECT_EQ(slots[7].w, 0.0f);
  ASSERT_EQ(busy(slots), 1);
  EXPECT_EQ(slots[0].y, 0.5f);
}

}  // namespace
}  // namespace pg
