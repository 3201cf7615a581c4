/*
 * Moves a virtual clock by exact amounts to check how a display's content time behaves when it is
 * paused, resumed and cleared, and how layers and animations below the content follow it. The
 * tests at the end build displays from other screens and check the free area and the fallbacks for
 * unusable measures. Since time moves only through the loop, the expected times and positions can
 * be worked out by hand.
 */
#include "scenes/display.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/layers/animation.h"
#include "platform/time/run_loop.h"
#include "testing/scene_services.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

class DisplayTest : public ::testing::Test {
 protected:
  // Declared before the display, which is constructed with it. Starting at 500 keeps absolute
  // times distinct from elapsed ones: two seconds in, a layer reads 502.
  VirtualRunLoop loop{500.0};
  Display display{ScreenInfo{1440, 900, 2, 30, "test"}, loop};
};

TEST_F(DisplayTest, ContentCoversTheScreenWithDarkBlue) {
  EXPECT_EQ(display.bounds(), (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(display.content()->frame(), (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(display.content()->backgroundColor(), (Color{0.01, 0.015, 0.04, 1}));
  EXPECT_DOUBLE_EQ(display.scale(), 2);
  EXPECT_DOUBLE_EQ(display.menuBarHeight(), 30);
  EXPECT_FALSE(display.paused());
  EXPECT_EQ(display.scene, nullptr);
}

TEST_F(DisplayTest, PauseFreezesAndResumeContinuesExactly) {
  auto child = Layer::make();
  display.content()->addSublayer(child);
  loop.advance(2);
  double before = child->localTime();
  EXPECT_DOUBLE_EQ(before, 502);
  display.setPaused(true);
  loop.advance(7);
  EXPECT_DOUBLE_EQ(child->localTime(), before);
  // A second pause keeps the first frozen time.
  display.setPaused(true);
  loop.advance(3);
  EXPECT_DOUBLE_EQ(child->localTime(), before);
  display.setPaused(false);
  EXPECT_DOUBLE_EQ(child->localTime(), before);
  // The loop stands at 512 while the child still reads 502, as the ten paused seconds do not
  // count; 1.5 s more gives 503.5.
  loop.advance(1.5);
  EXPECT_DOUBLE_EQ(child->localTime(), before + 1.5);
}

TEST_F(DisplayTest, AnimationsUnderThePausedContentStopAndGoOnWhereTheyWere) {
  auto container = Layer::make();
  auto dot = Layer::make();
  container->addSublayer(dot);
  BasicAnimation fly("position.x");
  fly.fromValue = 0.0;
  fly.toValue = 100.0;
  fly.beginTime = display.content()->localTime();  // "now" in the content's time
  fly.duration = 10;
  fly.fillMode = FillMode::both;
  fly.removedOnCompletion = false;
  dot->addAnimation(fly, "fly");
  display.content()->addSublayer(container);
  auto x = [&] { return dot->presentation().position.x; };
  loop.advance(2);
  // Two of ten seconds over a distance of 100 give 20. The 30 paused seconds add nothing, so three
  // more running seconds make five, which is 50.
  EXPECT_DOUBLE_EQ(x(), 20);
  display.setPaused(true);
  loop.advance(30);
  EXPECT_DOUBLE_EQ(x(), 20);
  display.setPaused(false);
  loop.advance(3);
  EXPECT_DOUBLE_EQ(x(), 50);
}

TEST_F(DisplayTest, ResumingARunningClockChangesNothing) {
  loop.advance(1);
  auto count = display.content()->changeCount();
  // The display was never paused, so this must neither touch the layer nor shift its clock from
  // 501.
  display.setPaused(false);
  EXPECT_EQ(display.content()->changeCount(), count);
  EXPECT_DOUBLE_EQ(display.content()->localTime(), 501);
}

TEST_F(DisplayTest, ClearOnPausedDisplayLeavesItRunningAndEmpty) {
  display.content()->addSublayer(Layer::make());
  display.content()->addSublayer(Layer::make());
  display.setPaused(true);
  double frozen = display.content()->localTime();
  loop.advance(4);
  display.clear();
  EXPECT_TRUE(display.content()->sublayers().empty());
  EXPECT_FALSE(display.paused());
  loop.advance(1);
  // The four paused seconds stay lost after the clear: time goes on from the frozen 500 to 501.
  EXPECT_DOUBLE_EQ(display.content()->localTime(), frozen + 1);
}

TEST(DisplayScreen, TheFreeAreaIsWhatThePanelsLeave) {
  VirtualRunLoop loop;
  struct Case {
    EdgeInsets panels;
    Rect free;
  };
  // The insets run top, right, bottom, left: in the last case the left 64 moves x, and the width
  // is 1920 − 48 − 64 = 1808.
  const Case cases[] = {
      {{}, {0, 0, 1920, 1080}},
      {{0, 0, 32, 0}, {0, 32, 1920, 1048}},   // bottom panel: y is up
      {{28, 0, 0, 0}, {0, 0, 1920, 1052}},    // top panel
      {{0, 48, 0, 64}, {64, 0, 1808, 1080}},  // docks on both sides
  };
  for (const Case& c : cases) {
    Display d{ScreenInfo{1920, 1080, 1, 0, "s", {}, {}, {}, c.panels}, loop};
    EXPECT_EQ(d.freeArea(), c.free);
    EXPECT_EQ(d.bounds(), (Rect{0, 0, 1920, 1080})) << "the picture still fills the screen";
  }
}

TEST(DisplayScreen, PanelsThatLeaveNothingAreIgnoredWithALogLine) {
  VirtualRunLoop loop;
  // Top and bottom together exceed the height (1200 of 1080), one side exceeds the width, one
  // inset is negative and one is not a number.
  for (EdgeInsets bad : {EdgeInsets{600, 0, 600, 0}, EdgeInsets{0, 2000, 0, 0},
                         EdgeInsets{-4, 0, 0, 0}, EdgeInsets{0, 0, std::nan(""), 0}}) {
    // A new capture for each case, so a line logged for an earlier one cannot satisfy the check.
    testing::LogCapture logs;
    Display d{ScreenInfo{1920, 1080, 1, 0, "s", {}, {}, {}, bad}, loop};
    EXPECT_EQ(d.freeArea(), (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(logs.contains("panels that leave nothing free"));
  }
}

TEST(DisplayScreen, UnusableMeasuresFallBackWithALogLine) {
  testing::LogCapture logs;
  VirtualRunLoop loop;
  Display d{ScreenInfo{-5, std::nan(""), 0, -1, "bad"}, loop};
  EXPECT_EQ(d.bounds(), (Rect{0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(d.scale(), 1);
  EXPECT_DOUBLE_EQ(d.menuBarHeight(), 0);
  EXPECT_TRUE(logs.contains("unusable size"));
  EXPECT_TRUE(logs.contains("unusable scale"));
}

}  // namespace
}  // namespace pg
