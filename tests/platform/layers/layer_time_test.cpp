/*
 * Tests how layer time passes down a tree. Each layer turns its parent's time into its own as
 * (parent - begin) * speed + offset, and conversions between layers chain that step or its
 * inverse.
 */
#include <gtest/gtest.h>

#include "platform/layers/layer.h"
#include "platform/time/run_loop.h"

namespace pg {
namespace {

TEST(LayerTime, EachLevelAppliesBeginSpeedAndOffset) {
  auto a = Layer::make(), b = Layer::make();
  a->addSublayer(b);
  a->setBeginTime(10);
  a->setSpeed(2);
  a->setTimeOffset(1);
  b->setBeginTime(3);
  b->setSpeed(0.5);
  b->setTimeOffset(-2);
  // a: (100 - 10) * 2 + 1 = 181; b: (181 - 3) * 0.5 - 2 = 87
  EXPECT_DOUBLE_EQ(a->convertTime(100, nullptr), 181);
  EXPECT_DOUBLE_EQ(b->convertTime(100, nullptr), 87);
  // The way back undoes each step: (87 + 2) / 0.5 + 3 = 181, then (181 - 1) / 2 + 10 = 100.
  EXPECT_DOUBLE_EQ(b->mediaTimeFromLocal(87), 100);
  EXPECT_DOUBLE_EQ(a->convertTime(87, b.get()), 181);
  EXPECT_DOUBLE_EQ(b->convertTime(181, a.get()), 87);
}

TEST(LayerTime, AStoppedClockHoldsItsOffset) {
  auto a = Layer::make(), b = Layer::make();
  a->addSublayer(b);
  a->setSpeed(0);
  a->setTimeOffset(42);
  // Speed 0 cancels the parent's time, and the child, with default timing, passes 42 on unchanged.
  EXPECT_DOUBLE_EQ(b->convertTime(5, nullptr), 42);
  EXPECT_DOUBLE_EQ(b->convertTime(5000, nullptr), 42);
}

TEST(LayerTime, LocalTimeReadsTheTreesClock) {
  VirtualRunLoop loop(250);
  auto root = Layer::make();
  root->setClock(&loop);
  auto a = Layer::make();
  a->setBeginTime(50);
  // With no clock the parent time is 0, so the begin time alone gives 0 - 50; under the root it is
  // 250 - 50 = 200.
  EXPECT_DOUBLE_EQ(a->localTime(), -50) << "outside a clocked tree the time stands at 0";
  root->addSublayer(a);
  EXPECT_DOUBLE_EQ(a->localTime(), 200);
  loop.advance(0.5);
  EXPECT_DOUBLE_EQ(a->localTime(), 200.5);
}

}  // namespace
}  // namespace pg
