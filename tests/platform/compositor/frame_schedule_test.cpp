/*
 * Checks when a compositor wants another frame, on a virtual clock that moves only when a test
 * advances it. A test changes the tree or the clock, asks whether a frame is due, and draws to
 * settle what is pending. Without that draw, an earlier change would still count and hide what is
 * being tested.
 */
#include <gtest/gtest.h>

#include "compositor_test_util.h"
#include "platform/context/program_context.h"
#include "platform/layers/animation.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/transaction.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"

namespace pg::testing {
namespace {

// Frames are asked for by a driver with the run loop's clock, as a window would.
class FrameScheduleTest : public CompositorTest {
 protected:
  // The target is made on the first draw, at the size of the display. Drawing and asking use the
  // same clock, so the intervals between them are exact.
  void drawNow() {
    if (!target.ok()) target = gpu::RenderTarget(64, 48);
    compositor.draw(*display.content(), display.scale(), target, loop.now());
  }
  bool due() { return compositor.frameDue(*display.content(), loop.now()); }

  // Declaration order matters: the context takes the loop's address, so the loop has to be built
  // first and destroyed last.
  VirtualRunLoop loop{1000};
  ProgramContext context{ProgramContext::Options().withLoop(&loop)};
  Display display{ScreenInfo{64, 48, 1, 0, "test"}};
  gpu::RenderTarget target;
};

TEST_F(FrameScheduleTest, NothingIsDueWhileNothingChanges) {
  EXPECT_TRUE(due());  // never drawn
  drawNow();
  EXPECT_FALSE(due());
  loop.advance(60);
  EXPECT_FALSE(due());
  EXPECT_EQ(compositor.preferredFrameRate(*display.content(), loop.now()), 0);
  auto l = Layer::make();
  display.content()->addSublayer(l);
  EXPECT_TRUE(due());
  drawNow();
  l->setOpacity(1);  // no change
  EXPECT_FALSE(due());
}

TEST_F(FrameScheduleTest, RunningAnimationsAskForTheirPreferredRate) {
  auto l = Layer::make();
  l->setFrame({0, 0, 10, 10});
  l->setBackgroundColor({1, 1, 1, 1});
  BasicAnimation slow("opacity");
  slow.fromValue = 0.0;
  slow.toValue = 1.0;
  slow.duration = 2;
  slow.frameRateRange = {8, 15, 15};
  l->addAnimation(slow, "a");
  BasicAnimation fast("position.x");
  fast.fromValue = 0.0;
  fast.toValue = 10.0;
  fast.duration = 1;
  fast.frameRateRange = fps30;
  l->addAnimation(fast, "b");
  display.content()->addSublayer(l);
  // Two animations ask for 15 and 30 frames a second, and the faster one wins. A frame is then due
  // after 1/30 s, which is why one step of 1/60 s is too short and two are enough.
  EXPECT_EQ(compositor.preferredFrameRate(*display.content(), loop.now()), 30);
  drawNow();
  loop.advance(1.0 / 60);
  EXPECT_FALSE(due());
  loop.advance(1.0 / 60);
  EXPECT_TRUE(due());
  drawNow();
  // After the fast one ends only the slow one asks, at 15 per second.
  loop.advance(1.1);
  drawNow();
  // About 1.13 s have passed: the one-second animation is over, the two-second one still runs. The
  // interval is now 1/15 s, so 1/30 s is too early.
  EXPECT_EQ(compositor.preferredFrameRate(*display.content(), loop.now()), 15);
  loop.advance(1.0 / 30);
  EXPECT_FALSE(due());
  loop.advance(1.0 / 30);
  EXPECT_TRUE(due());
  // Once everything has ended (and been dropped), nothing is due.
  loop.advance(1);
  drawNow();
  loop.advance(1);
  EXPECT_FALSE(due());
  EXPECT_EQ(l->animationCount(), 0u);
}

TEST_F(FrameScheduleTest, AnAnimationThatBeginsLaterWakesTheDriverThen) {
  auto l = Layer::make();
  BasicAnimation later("opacity");
  // Begin times are in the layer's local time, not the loop's. The two waits of 4.9 and 0.1 add up
  // to the 5 s.
  later.beginTime = display.content()->localTime() + 5;
  later.duration = 1;
  l->addAnimation(later, "later");
  display.content()->addSublayer(l);
  drawNow();
  loop.advance(4.9);
  EXPECT_FALSE(due());
  loop.advance(0.1);
  EXPECT_TRUE(due());
}

TEST_F(FrameScheduleTest, APausedClockStopsFramesAndResumingRestartsThem) {
  auto l = Layer::make();
  BasicAnimation forever("opacity");
  forever.duration = 1;
  forever.repeatCount = std::numeric_limits<double>::infinity();
  l->addAnimation(forever, "blink");
  display.content()->addSublayer(l);
  drawNow();
  display.setPaused(true);
  EXPECT_TRUE(due());  // the pause itself is a change
  drawNow();
  loop.advance(10);
  EXPECT_FALSE(due());
  // The animation repeats without end, yet it asks for no frames while its clock stands still.
  EXPECT_EQ(compositor.preferredFrameRate(*display.content(), loop.now()), 0);
  display.setPaused(false);
  EXPECT_TRUE(due());
  drawNow();
  loop.advance(0.1);
  EXPECT_TRUE(due());
}

TEST_F(FrameScheduleTest, RedrawnSurfacesAndOpenTransactions) {
  auto s = SurfaceLayer::make();
  display.content()->addSublayer(s);
  drawNow();
  s->beginFrame();
  s->commitFrame();
  {
    // An open transaction holds back even the surface frame committed before it. The inner scope
    // ends it, and the frame becomes due.
    Transaction t;
    EXPECT_FALSE(due());
  }
  EXPECT_TRUE(due());
  drawNow();
  EXPECT_FALSE(due());
}

}  // namespace
}  // namespace pg::testing
