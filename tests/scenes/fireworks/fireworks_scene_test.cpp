#include "scenes/fireworks/fireworks_scene.h"

#include <gtest/gtest.h>
#include <optional>

#include "platform/canvas/bitmap.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/shape_layer.h"
#include "scenes/fireworks/show_layout.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

using fireworks::Pattern;

class FireworksSceneTest : public ::testing::Test {
 protected:
  FireworksSceneTest() {}

  std::function<bool()> active() {
    return [this] { return activeNow; };
  }
  // The controller pauses exactly the displays it makes inactive.
  void setActive(bool a) {
    activeNow = a;
    display.setPaused(!a);
  }
  size_t containers() const { return display.content()->sublayers().size() - 1; }
  int launches(const FireworksScene& s) const { return s.shellsLaunched() + s.fansLaunched(); }

  VirtualRunLoop loop{100};
  testing::TestSceneServices services{loop};
  Display display{ScreenInfo{1600, 1000, 2, 32, "test"}, loop};
  Random random{42};
  bool activeNow = true;
};

TEST_F(FireworksSceneTest, DrawsTheSkyOnceUnderEverything) {
  FireworksScene scene(display, services.with(random), active());
  ASSERT_EQ(display.content()->sublayers().size(), 1u);
  const auto& sky = scene.background();
  EXPECT_EQ(display.content()->sublayers()[0], sky);
  ASSERT_TRUE(sky->contents());
  EXPECT_EQ(sky->contents()->widthPx(), 3200);
  EXPECT_EQ(sky->contents()->heightPx(), 2000);
  EXPECT_EQ(sky->contentsScale(), 2);
  EXPECT_EQ(sky->frame(), (Rect{0, 0, 1600, 1000}));
  loop.advance(30);
  EXPECT_EQ(display.content()->sublayers()[0], sky);
}

TEST_F(FireworksSceneTest, ScaleFollowsTheScreenHeight) {
  for (auto [height, s] : {std::pair{491.0, 0.6}, std::pair{1964.0, 2.0}}) {
    Display d{ScreenInfo{1000, height, 1, 25, "s"}, loop};
    FireworksScene scene(d, services.with(random), active());
    EXPECT_DOUBLE_EQ(scene.scale(), s);
    EXPECT_DOUBLE_EQ(scene.groundY(), 0.07 * height);
  }
}

TEST_F(FireworksSceneTest, ShowsAShellEveryFewSecondsWhileActive) {
  FireworksScene scene(display, services.with(random), active());
  loop.advance(0.99);
  EXPECT_EQ(launches(scene), 0);
  loop.advance(0.02);
  EXPECT_EQ(launches(scene), 1);
  loop.advance(120);
  // A step every 1.4 to 3.6 s plus the breaks after salvos and fans; salvos
  // add four to seven shells.
  EXPECT_GT(launches(scene), 30);
  EXPECT_LT(launches(scene), 140);
  EXPECT_GT(scene.fansLaunched(), 0);
  // Only what is still in flight is in the tree.
  EXPECT_LT(containers(), 15u);
}

TEST_F(FireworksSceneTest, ContainersGoLifePlusHalfASecondAfterLaunch) {
  FireworksScene scene(display, services.with(random), [] { return false; });
  const double t0 = scene.now();
  auto c = scene.shell(Pattern::botan);
  // The lift lasts the rise time; the container its rise + 5 s + 0.5 s.
  const double rise = c->sublayers()[0]->animation("lift")->duration;
  EXPECT_GE(rise, 1.3);
  EXPECT_LE(rise, 1.9);
  loop.advance(rise + 5.5 - 0.05);
  EXPECT_EQ(c->superlayer(), display.content().get());
  loop.advance(0.1);
  EXPECT_EQ(c->superlayer(), nullptr);
  EXPECT_NEAR(scene.now() - t0, rise + 5.55, 1e-9);

  auto fan = scene.cometFan();
  loop.advance(6.45);
  EXPECT_NE(fan->superlayer(), nullptr);
  loop.advance(0.1);
  EXPECT_EQ(fan->superlayer(), nullptr);
}

TEST_F(FireworksSceneTest, ShellsBurstInTheBandBelowTheMenuBar) {
  struct Case {
    ScreenInfo screen;
    double lo, hi;
  } cases[] = {
      {{1600, 1000, 1, 32, "tall"}, 0.45, (1000 - 32 - 260 * (1000 / 982.0)) / 1000},
      {{1600, 300, 1, 25, "short"}, 0.45, 0.48},
  };
  for (const Case& c : cases) {
    Display d{c.screen, loop};
    FireworksScene scene(d, services.with(random), [] { return false; });
    for (int i = 0; i < 40; i++) {
      auto shell = scene.shell();
      // The flash sits on the burst point.
      const Rect f = shell->sublayers().at(1)->frame();
      ASSERT_EQ(shell->sublayers()[1]->kind(), Layer::Kind::gradient);
      const double y = (f.y + f.height / 2) / c.screen.height;
      EXPECT_GE(y, c.lo - 1e-9) << c.screen.name;
      EXPECT_LE(y, c.hi + 1e-9) << c.screen.name;
      const double x = (f.x + f.width / 2) / c.screen.width;
      EXPECT_GE(x, 0.12 - 1e-9);
      EXPECT_LE(x, 0.88 + 1e-9);
      shell->removeFromSuperlayer();
    }
  }
}

TEST_F(FireworksSceneTest, StoppingDuringASalvoLaunchesNoMoreShells) {
  auto scene = std::make_unique<FireworksScene>(display, services.with(random), active());
  // Step until a salvo has shells still waiting.
  for (int i = 0; i < 2000 && scene->pendingLaunches() < 2; i++) loop.advance(0.05);
  ASSERT_GE(scene->pendingLaunches(), 2u) << "no salvo came";
  const int before = launches(*scene);
  scene->stop();
  EXPECT_EQ(scene->pendingLaunches(), 0u);
  loop.advance(60);
  EXPECT_EQ(launches(*scene), before);
  // What was in flight has finished and gone; the sky stays.
  EXPECT_EQ(containers(), 0u);
}

TEST_F(FireworksSceneTest, AMinuteInactiveLaunchesNothingAndFreezesWhatFlies) {
  FireworksScene scene(display, services.with(random), active());
  loop.advance(1.01);
  ASSERT_GE(launches(scene), 1);
  auto flying = display.content()->sublayers().back();
  const auto* star = flying->sublayers().back().get();
  loop.advance(0.3);
  setActive(false);
  const int before = launches(scene);
  const LayerValues frozen = star->presentation();
  for (int i = 0; i < 60; i++) {
    loop.advance(1);
    ASSERT_EQ(launches(scene), before) << "second " << i;
  }
  // Nothing launched meanwhile was dropped on resume either; the frozen burst
  // is still there, exactly as it was.
  EXPECT_EQ(flying->superlayer(), display.content().get());
  EXPECT_EQ(star->presentation(), frozen);
  setActive(true);
  loop.advance(3.61);
  EXPECT_GT(launches(scene), before);
  // It goes once its life has passed on the display's clock.
  loop.advance(8);
  EXPECT_EQ(flying->superlayer(), nullptr);
}

TEST_F(FireworksSceneTest, ADelayedShellIsDroppedWhileInactive) {
  FireworksScene scene(display, services.with(random), active());
  for (int i = 0; i < 2000 && scene.pendingLaunches() < 2; i++) loop.advance(0.05);
  ASSERT_GE(scene.pendingLaunches(), 2u);
  const int before = launches(scene);
  setActive(false);
  // Longer than the last shell of a salvo of seven waits.
  loop.advance(2.8);
  EXPECT_EQ(launches(scene), before);
  EXPECT_EQ(scene.pendingLaunches(), 0u);
}

TEST_F(FireworksSceneTest, GoingAwayTakesItsBurstsAlong) {
  auto scene = std::make_unique<FireworksScene>(display, services.with(random), active());
  scene->shell();
  scene->cometFan();
  EXPECT_EQ(containers(), 2u);
  scene.reset();
  EXPECT_EQ(containers(), 0u);
  loop.advance(30);
}

}  // namespace
}  // namespace pg
