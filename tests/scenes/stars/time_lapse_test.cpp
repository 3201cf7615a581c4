#include "scenes/stars/time_lapse.h"

#include <gtest/gtest.h>

#include "scenes/stars/sky_math.h"

namespace pg::sky {
namespace {

constexpr double kFrame = 1.0 / 15;

TEST(TimeLapseTest, FadesOutAfter416SecondsAndJumpsBackThreeSecondsLater) {
  TimeLapse t;
  EXPECT_EQ(t.lst, 48.8);
  EXPECT_EQ(t.lst, orionRA - 35);
  // The sky turns a quarter of a degree per real second.
  t.step(1);
  EXPECT_NEAR(t.lst - 48.8, 0.2507, 1e-4);

  TimeLapse loop;
  int frames = 0;
  while (!loop.fading()) {
    ASSERT_FALSE(loop.step(kFrame));
    frames++;
    ASSERT_LT(frames, 10000);
  }
  // The fade begins 415.86 s in: passed by 416 s, not yet at 415.8 s.
  EXPECT_GT(frames * kFrame, 415.8);
  EXPECT_LE(frames * kFrame, 416);
  EXPECT_GT(loop.lst, TimeLapse::fadeFrom);
  EXPECT_EQ(loop.fade, -1);

  int fadeFrames = 0;
  bool jumped = false;
  while (!jumped) {
    jumped = loop.step(kFrame);
    fadeFrames++;
    ASSERT_LT(fadeFrames, 100);
    if (!jumped) {
      EXPECT_GT(loop.opacity, 0);
    }
  }
  // Three seconds, give or take the last frame's rounding.
  EXPECT_NEAR(fadeFrames * kFrame, 3, 1.5 * kFrame);
  EXPECT_EQ(loop.lst, loopFrom);
  EXPECT_EQ(loop.opacity, 0);
  EXPECT_EQ(loop.fade, 1);

  // Fading in, the sky already turns; then steady at full opacity.
  int inFrames = 0;
  while (loop.fading()) {
    EXPECT_FALSE(loop.step(kFrame));
    inFrames++;
    ASSERT_LT(inFrames, 100);
  }
  EXPECT_NEAR(inFrames * kFrame, 3, 1.5 * kFrame);
  EXPECT_EQ(loop.opacity, 1);
  EXPECT_GT(loop.lst, loopFrom);
}

TEST(TimeLapseTest, AWholeLoopTakesAbout578Seconds) {
  TimeLapse t;
  while (!t.step(kFrame)) {
  }
  double seconds = 0;
  while (!t.step(kFrame)) seconds += kFrame;
  EXPECT_NEAR(seconds, (loopTo - loopFrom) / (timeLapse * siderealDegPerSecond), 1);
  EXPECT_NEAR(seconds, 578, 1);
}

TEST(TimeLapseTest, AZeroStepChangesNothing) {
  TimeLapse t;
  EXPECT_FALSE(t.step(0));
  EXPECT_EQ(t.lst, 48.8);
  EXPECT_EQ(t.clock, 0);
  EXPECT_EQ(t.opacity, 1);
}

}  // namespace
}  // namespace pg::sky
