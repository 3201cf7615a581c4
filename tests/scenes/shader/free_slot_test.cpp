/*
 * Pins down which index freeSlot answers: the lowest slot below the limit whose w equals zero, or
 * nullopt when there is none. The limit is 16 unless the caller passes another, and the array's 72
 * slots cap it.
 */
#include "scenes/shader/free_slot.h"

#include <gtest/gtest.h>

namespace pg {
namespace {

// Listed indices get a nonzero w and so count as busy; the rest stay zeroed and free.
EventSlots withBusy(std::initializer_list<int> busy) {
  EventSlots slots{};
  for (int i : busy) slots[size_t(i)] = {1, 2, 3, 0.5f};
  return slots;
}

TEST(FreeSlot, FirstSlotWhoseWIsExactlyZero) {
  EventSlots slots = withBusy({0, 1, 3});
  EXPECT_EQ(freeSlot(slots), 2);
  // Only w decides: a slot with x, y, z set but w 0 is free, a tiny w is busy.
  slots[2] = {5, 6, 7, 0};
  EXPECT_EQ(freeSlot(slots), 2);
  slots[2].w = 1e-30f;
  EXPECT_EQ(freeSlot(slots), 4);
  // A negative w is busy too, so the test is equality with zero, not w > 0.
  slots[2].w = -1;
  EXPECT_EQ(freeSlot(slots), 4);
}

TEST(FreeSlot, BusyHeadAnswersNoneEvenWithLaterSlotsFree) {
  EventSlots slots{};
  for (int i = 0; i < 16; i++) slots[size_t(i)].w = 1;
  EXPECT_EQ(freeSlot(slots), std::nullopt);
  EXPECT_EQ(freeSlot(slots, 17), 16);
}

TEST(FreeSlot, LimitTable) {
  EventSlots allBusy{};
  for (auto& s : allBusy) s.w = 1;
  struct Case {
    EventSlots slots;
    int limit;
    std::optional<int> want;
  };
  const Case cases[] = {
      {EventSlots{}, 0, std::nullopt},
      {EventSlots{}, -3, std::nullopt},
      {EventSlots{}, 1, 0},
      {withBusy({0}), 1, std::nullopt},
      {withBusy({0, 1, 2}), 3, std::nullopt},
      {withBusy({0, 1, 2}), 4, 3},
      {allBusy, 72, std::nullopt},
      {allBusy, 1000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(freeSlot(c.slots, c.limit), c.want) << "limit " << c.limit;
  // The limit is exclusive: 72 reaches index 71, 71 stops at index 70, and 1000 must not run past
  // the array's end.
  EventSlots lastFree = allBusy;
  lastFree[71] = {};
  EXPECT_EQ(freeSlot(lastFree, 72), 71);
  EXPECT_EQ(freeSlot(lastFree, 1000), 71);
  EXPECT_EQ(freeSlot(lastFree, 71), std::nullopt);
}

}  // namespace
}  // namespace pg
