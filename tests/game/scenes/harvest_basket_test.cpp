/*
 * Checks the clock of a harvest animation: when dropped items count as landed, when the run is
 * over, and what the uniform carries meanwhile. BasketTiming answers from the seconds since the
 * start and an item count. HarvestBasket adds state: start, or announce followed by takeUp, fixes
 * the start time, and update then returns the landed count, or nothing once the run is over.
 */
#include "game/harvest_basket.h"

#include <gtest/gtest.h>

namespace pg {
namespace {

TEST(BasketTiming, ItemsLandOneGapApartAfterTheFirstDropAndFall) {
  const BasketTiming timing;
  struct Row {
    double d;
    int64_t count;
    int64_t landed;
    bool over;
  };
  // The first item lands at 0.85 + 0.9 = 1.75 s and the next ones 0.2 s apart, so five are down at
  // 2.55 s. The run ends 3.6 s after the last landing, here at 6.15 s. A time before the start
  // counts as over.
  const Row rows[] = {
      {0.0, 5, 0, false},   {1.74, 5, 0, false}, {1.76, 5, 1, false}, {1.96, 5, 2, false},
      {2.56, 5, 5, false},  {5.0, 5, 5, false},  {6.14, 5, 5, false}, {6.16, 5, 5, true},
      {1.76, 1, 1, false},  {5.34, 1, 1, false}, {5.36, 1, 1, true},  {17.9, 64, 64, false},
      {18.0, 64, 64, true}, {2.0, 0, 0, false},  {5.36, 0, 0, true},  {-0.01, 5, 0, true},
      {-3000, 3, 0, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(timing.landed(r.d, r.count), r.landed) << r.d << " s, " << r.count << " items";
    EXPECT_EQ(timing.over(r.d, r.count), r.over) << r.d << " s, " << r.count << " items";
  }
}

TEST(HarvestBasket, PlaysFromTheStepItStartsOn) {
  // Times whose 32-bit form lies just above them as well as below.
  for (double t : {0.1, 4.1, 4.2, 1799.7, 3599.95}) {
    HarvestBasket basket;
    EXPECT_FALSE(basket.update(t)) << "nothing harvested yet";
    EXPECT_EQ(basket.uniform().w, 0.0f);
    // As a float, 0.1 lies slightly above the double, so an age taken from the uniform's start
    // would be negative, which counts as over.
    basket.start(t, 5, 10);
    const auto landed = basket.update(t);
    ASSERT_TRUE(landed) << "playing from its first step at " << t;
    EXPECT_EQ(*landed, 0);
    const Float4 u = basket.uniform();
    EXPECT_EQ(u.x, float(t));
    EXPECT_EQ(u.y, 5.0f);
    EXPECT_EQ(u.z, 10.0f);
    EXPECT_EQ(u.w, 1.0f);
    EXPECT_EQ(basket.before(), 10);
  }
}

TEST(HarvestBasket, EndsAfterTheLastItemAndWhenTheTimeWraps) {
  HarvestBasket basket;
  basket.start(100, 2, 7);
  ASSERT_TRUE(basket.update(100));
  EXPECT_EQ(basket.update(102.0), 2);
  EXPECT_FALSE(basket.update(105.6));  // 0.85 + 0.9 + 0.2 + 3.6 = 5.55
  EXPECT_EQ(basket.uniform().w, 0.0f);
  EXPECT_FALSE(basket.update(106)) << "over stays over";

  // Started just before the hour: the time falls back to 0 and the basket ends.
  HarvestBasket wrap;
  wrap.start(3599.5, 3, 0);
  ASSERT_TRUE(wrap.update(3599.5));
  EXPECT_FALSE(wrap.update(0.1));
  EXPECT_FALSE(wrap.playing());
}

TEST(HarvestBasket, KeepsLargeTotalsExact) {
  HarvestBasket basket;
  // Near this value neighbouring floats are 8192 apart.
  const int64_t before = 123456789012;
  basket.start(10, 3, before);
  ASSERT_TRUE(basket.update(10));
  EXPECT_EQ(basket.before(), before) << "the uniform's float cannot hold it";
}

TEST(HarvestBasket, AnAnnouncedHarvestStartsAtTheNextTakeUpOnly) {
  HarvestBasket basket;
  basket.takeUp(1);
  EXPECT_FALSE(basket.playing()) << "nothing announced";
  basket.announce({GameEvent::Kind::harvest, 4, 20, 7, 12});
  EXPECT_FALSE(basket.playing()) << "announced, not yet taken up";
  basket.takeUp(2);
  ASSERT_TRUE(basket.playing());
  EXPECT_EQ(basket.before(), 20);
  EXPECT_EQ(basket.shown().points, 12);
  EXPECT_EQ(basket.uniform().x, 2.0f);
  basket.takeUp(3);
  EXPECT_EQ(basket.uniform().x, 2.0f) << "taken up once";
}

}  // namespace
}  // namespace pg
