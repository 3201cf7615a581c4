/*
 * Checks meteors and airplanes in two stages: the random draw of a path is held to its ranges over
 * many samples from a fixed seed, then the layers built from a path are read back. No clock runs.
 * Each check passes a time to presentation(), which gives the values a layer shows then, while the
 * plain getters give the layer's own resting values. Begin times such as 50 and 10 are on that
 * same time line.
 */
#include <gtest/gtest.h>
#include <optional>

#include <cmath>
#include <variant>

#include "platform/layers/shape_layer.h"
#include "platform/time/run_loop.h"
#include "scenes/stars/airplane.h"
#include "scenes/stars/meteor.h"
#include "scenes/stars/sky_math.h"

namespace pg::sky {
namespace {

TEST(MeteorTest, StreaksDownFromTheUpperSky) {
  Random random(3);
  const Size screen{1600, 1000};
  // On this screen the start bounds are 10 to 90 % of the width and 45 to 92 % of the height.
  for (int i = 0; i < 500; i++) {
    const MeteorPath m = drawMeteor(random, screen);
    EXPECT_GE(m.start.x, 160);
    EXPECT_LE(m.start.x, 1440);
    EXPECT_GE(m.start.y, 450);
    EXPECT_LE(m.start.y, 920);
    const double dx = m.end.x - m.start.x, dy = m.end.y - m.start.y;
    // Worked back from the end points, hence the 1e-9 slack below. y grows upward, so −153° to
    // −27° is a fall at least 27° off the horizontal, to either side.
    const double length = std::hypot(dx, dy), angle = std::atan2(dy, dx) / deg;
    // Lengths scale with the screen height over 982, so here 140 to 320 becomes about 142.6 to
    // 325.9.
    EXPECT_GE(length, 140 * 1000 / 982.0 - 1e-9);
    EXPECT_LE(length, 320 * 1000 / 982.0 + 1e-9);
    EXPECT_GE(angle, -153 - 1e-9);
    EXPECT_LE(angle, -27 + 1e-9);
    EXPECT_GE(m.duration, 0.5);
    EXPECT_LE(m.duration, 1);
  }
  // Small screens keep a 0.6 floor on the length.
  const MeteorPath small = drawMeteor(random, {400, 300});
  // 300 / 982 is about 0.31 and would allow streaks of 43 points; the floor keeps them at 84 or
  // more.
  EXPECT_GE(std::hypot(small.end.x - small.start.x, small.end.y - small.start.y), 140 * 0.6 - 1e-9);
}

TEST(MeteorTest, TwoStrokedPassesUnderOneGroupedAnimationEach) {
  const MeteorPath path{{800, 800}, {700, 600}, 0.8};
  auto container = buildMeteor(path, {0, 0, 1600, 1000}, 50);
  EXPECT_EQ(container->frame(), (Rect{0, 0, 1600, 1000}));
  ASSERT_EQ(container->sublayers().size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    const auto* stroke = dynamic_cast<const ShapeLayer*>(container->sublayers()[i].get());
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->lineWidth(), kMeteorPasses[i].lineWidth);
    EXPECT_EQ(stroke->strokeColor(), (Color{0.92, 0.95, 1, kMeteorPasses[i].alpha}));
    EXPECT_EQ(stroke->lineCap(), LineCap::round);
    EXPECT_FALSE(stroke->fillColor().visible());
    // At rest the stroke is invisible and has no length, so nothing shows outside the animation's
    // 50 to 50.8 s.
    EXPECT_EQ(stroke->opacity(), 0);
    EXPECT_EQ(stroke->strokeEnd(), 0);
    const auto* group = dynamic_cast<const AnimationGroup*>(stroke->animation("meteor"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->beginTime, 50);
    EXPECT_EQ(group->duration, 0.8);
    EXPECT_EQ(group->frameRateRange, fps30);
    ASSERT_EQ(group->animations.size(), 3u);

    // Halfway through the flight the head has run out past the tail, and both
    // show; before and after, nothing.
    const LayerValues before = stroke->presentation(49.9);
    EXPECT_EQ(before.opacity, 0);
    const LayerValues mid = stroke->presentation(50.4);
    EXPECT_GT(mid.strokeEnd, mid.strokeStart);
    EXPECT_EQ(mid.opacity, 1);
    // The tail never passes the head, so the streak shows all the way.
    for (double t = 50.01; t < 50.8; t += 0.01) {
      const LayerValues v = stroke->presentation(t);
      EXPECT_GE(v.strokeEnd, v.strokeStart) << t;
    }
    // The tail waits at the start until the fraction tailKey of the flight, and this is nine
    // tenths of that wait. A key of 0.5 would give 50.36.
    const LayerValues early = stroke->presentation(50 + 0.8 * kMeteorPasses[i].tailKey * 0.9);
    EXPECT_EQ(early.strokeStart, 0);
    const LayerValues after = stroke->presentation(51);
    EXPECT_EQ(after.opacity, 0);
  }
  // The core's tail follows sooner than the glow's.
  const auto* glow = dynamic_cast<const ShapeLayer*>(container->sublayers()[0].get());
  const auto* core = dynamic_cast<const ShapeLayer*>(container->sublayers()[1].get());
  // Strictly greater, so at 0.3 s the core's tail must already have left the start.
  EXPECT_GT(core->presentation(50.3).strokeStart, glow->presentation(50.3).strokeStart);
}

TEST(AirplaneTest, StrobeSitsAtTheRearWhicheverWayItFlies) {
  Random random(11);
  int leftwards = 0;
  for (int i = 0; i < 200; i++) {
    const Flight f = drawFlight(random, {1600, 1000});
    const bool rtl = f.to.x < f.from.x;
    EXPECT_EQ(rtl, f.rightToLeft);
    // Flights begin and end 20 points outside the screen.
    EXPECT_EQ(f.from.x, rtl ? 1620 : -20);
    EXPECT_EQ(f.to.x, rtl ? -20 : 1620);
    EXPECT_GE(f.from.y, 300);
    EXPECT_LE(f.from.y, 850);
    EXPECT_LE(std::abs(f.to.y - f.from.y), 120 + 1e-9);
    EXPECT_GE(f.duration, 60);
    EXPECT_LE(f.duration, 110);
    leftwards += rtl;

    auto body = buildAirplane(f, 10);
    ASSERT_EQ(body->sublayers().size(), 3u);
    const auto& strobe = body->sublayers()[2];
    // The strobe's place is mirrored inside the 12-point body. Measured from the centre at 6 it is
    // +5 for a leftward flight and −5 for a rightward one, so its product with the travel is
    // negative both ways.
    EXPECT_EQ(strobe->position().x, rtl ? 11 : 1);
    // The rear is behind the direction of flight.
    EXPECT_LT((strobe->position().x - airplaneBody.width / 2) * (f.to.x - f.from.x), 0);
  }
  // Even odds give about 100 of 200 with a deviation of 7, so these bounds lie more than five
  // deviations out.
  EXPECT_GT(leftwards, 60);
  EXPECT_LT(leftwards, 140);
}

TEST(AirplaneTest, LightsBlinkByKeyFramesAndTheBodyFliesWithFillBoth) {
  const Flight f{{-20, 500}, {1620, 520}, 80, false};
  auto body = buildAirplane(f, 10);
  EXPECT_EQ(body->bounds(), (Rect{0, 0, 12, 6}));
  // The resting position is already the destination, so only the animation's fill keeps the
  // airplane at its start before time 10.
  EXPECT_EQ(body->position(), f.to);
  const auto& steady = body->sublayers()[0];
  const auto& beacon = body->sublayers()[1];
  const auto& strobe = body->sublayers()[2];
  EXPECT_EQ(steady->opacity(), 1);
  EXPECT_EQ(steady->animationCount(), 0u);
  EXPECT_EQ(steady->backgroundColor(), (Color{1, 0.95, 0.85, 0.55}));
  EXPECT_EQ(beacon->cornerRadius(), 1.3);
  EXPECT_EQ(beacon->backgroundColor(), (Color{1, 0.15, 0.1, 1}));

  const auto* blink = dynamic_cast<const KeyframeAnimation*>(beacon->animation("blink"));
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->duration, 1.1);
  EXPECT_TRUE(std::isinf(blink->repeatCount));
  EXPECT_EQ(blink->frameRateRange, airplaneRate);
  ASSERT_EQ(blink->keyTimes.size(), 5u);
  // Key times are fractions of the period: the beacon's flash ends 0.12 s into 1.1 s.
  EXPECT_NEAR(blink->keyTimes[2], 0.12 / 1.1, 1e-12);
  // The blinks began when added: the beacon flashes at the start of each period,
  // the strobe 0.4 s into its own.
  const double t0 = 0;  // outside a clocked tree, "now" is time 0
  EXPECT_EQ(beacon->presentation(t0 + 0.05).opacity, 1);
  EXPECT_EQ(beacon->presentation(t0 + 0.5).opacity, 0);
  EXPECT_EQ(beacon->presentation(t0 + 1.1 + 0.05).opacity, 1);
  EXPECT_EQ(strobe->presentation(t0 + 0.02).opacity, 0);
  // The offset is added to the time: 1.14 + 0.4 = 1.54, which is 0.04 s into the second 1.5 s
  // period and inside the flash. At 0.02 the strobe is at 0.42, and at 1.3 it is 0.2 s into the
  // second period, both dark.
  EXPECT_EQ(strobe->presentation(t0 + 1.14).opacity, 1);
  EXPECT_EQ(strobe->presentation(t0 + 1.3).opacity, 0);
  const auto* strobeBlink = dynamic_cast<const KeyframeAnimation*>(strobe->animation("blink"));
  ASSERT_NE(strobeBlink, nullptr);
  EXPECT_EQ(strobeBlink->timeOffset, 0.4);
  EXPECT_EQ(strobeBlink->duration, 1.5);

  const auto* fly = dynamic_cast<const BasicAnimation*>(body->animation("fly"));
  ASSERT_NE(fly, nullptr);
  EXPECT_EQ(fly->fillMode, FillMode::both);
  EXPECT_FALSE(fly->removedOnCompletion);
  EXPECT_EQ(fly->beginTime, 10);
  EXPECT_EQ(fly->duration, 80);
  // Held at the start before it begins, halfway at half time, at the end after.
  EXPECT_EQ(body->presentation(5).position, f.from);
  // (50 − 10) / 80 is half the flight, and −20 + 1640 / 2 = 800.
  EXPECT_NEAR(body->presentation(50).position.x, 800, 1e-9);
  EXPECT_EQ(body->presentation(500).position, f.to);
}

}  // namespace
}  // namespace pg::sky
