/*
 * Drives a ZooScene on a virtual run loop, where minutes of steps pass at once and at known times.
 * A timed step asks the active callback and, if it agrees, moves the clock and the world on and
 * commits a new surface frame; frame() takes a step without asking, and stop() ends them all. The
 * tests read the results back through the clock, the opacity, the animals and the committed frame.
 */
#include "scenes/zoo/zoo_scene.h"

#include <gtest/gtest.h>
#include <optional>

#include <cstring>

#include "testing/scene_services.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

class ZooSceneTest : public ::testing::Test {
 protected:
  ZooSceneTest() {}
  std::function<bool()> active() {
    // Reads the flag at each call, so a test can switch the scene on or off between steps.
    return [this] { return activeNow; };
  }
  static bool same(const std::vector<Animal>& a, const std::vector<Animal>& b) {
    // Compares raw bytes, so even a last-bit difference in a float counts. Sizes are checked
    // first, which keeps memcmp from reading past the shorter list.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Animal)) == 0;
  }

  // Declared first because the services and the display are built on it, and so destroyed after
  // them.
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random{5};
  Display display{ScreenInfo{1280, 800, 2, 25, "test"}, loop};
  bool activeNow = true;
};

TEST_F(ZooSceneTest, StartsWithTheCastAndABlackFrameOnAnOpaqueSurface) {
  ZooScene scene(display, services.with(random), active());
  EXPECT_EQ(scene.clock(), 0);
  EXPECT_EQ(scene.opacity(), 0);
  const auto& surface = scene.surface();
  ASSERT_EQ(display.content()->sublayers().size(), 1u);
  EXPECT_EQ(display.content()->sublayers()[0], surface);
  EXPECT_TRUE(surface->opaque());
  EXPECT_EQ(surface->frame(), display.bounds());
  ASSERT_TRUE(surface->hasFrame());
  ASSERT_NE(surface->resources(), nullptr);
  EXPECT_EQ(surface->resources()->logName(), "zoo");
  EXPECT_EQ(surface->resources()->pipelines().size(), 3u);
  EXPECT_GE(scene.world().animals().size(), 21u);
  ZooUniforms u;
  ASSERT_EQ(surface->committedFrame().uniforms().size(), sizeof u);
  std::memcpy(&u, surface->committedFrame().uniforms().data(), sizeof u);
  EXPECT_EQ(u.frame.x, 1280);
  EXPECT_EQ(u.frame.y, 800);
  EXPECT_EQ(u.frame.w, 0) << "black until it fades in";
  EXPECT_EQ(u.surface.x, 2560);
  EXPECT_EQ(u.surface.y, 1600);
  // Background, animals behind, fence, animals in front: the starting cast has animals on both
  // sides.
  EXPECT_EQ(surface->committedFrame().draws().size(), 4u);
}

TEST_F(ZooSceneTest, StepsThirtyTimesASecondAndFadesInOverOneAndAHalfSeconds) {
  ZooScene scene(display, services.with(random), active());
  // The tiny extra keeps rounding from pushing the 15th step past the end. Opacity is then 15 of
  // 45 steps, a third.
  loop.advance(0.5 + 1e-6);  // 15 steps
  EXPECT_NEAR(scene.clock(), 0.5, 1e-6);
  EXPECT_NEAR(scene.opacity(), 1.0 / 3, 1e-5);
  loop.advance(29.0 / 30);  // 44 steps
  EXPECT_LT(scene.opacity(), 1);
  loop.advance(1.0 / 30);  // 45
  EXPECT_NEAR(scene.opacity(), 1, 1e-5);
  // A quarter second is 7.5 steps, so 7 more run and make 52. Opacity stays at 1, where 52 / 45
  // would be about 1.16.
  loop.advance(0.25);  // 52 steps
  EXPECT_NEAR(scene.clock(), 52.0 / 30, 1e-5);
  EXPECT_EQ(scene.opacity(), 1);
  ZooUniforms u;
  std::memcpy(&u, scene.surface()->committedFrame().uniforms().data(), sizeof u);
  EXPECT_NEAR(u.frame.z, 52.0 / 30, 1e-5);
  EXPECT_EQ(u.frame.w, 1);
}

TEST_F(ZooSceneTest, TheWorldFreezesWhileInactiveAndResumesWhereItStopped) {
  ZooScene scene(display, services.with(random), active());
  loop.advance(2);
  const double clock = scene.clock();
  const float opacity = scene.opacity();
  // A copy, since the world goes on changing its own list.
  const std::vector<Animal> before = scene.world().animals();
  const uint64_t version = scene.surface()->contentVersion();
  activeNow = false;
  loop.advance(60);
  EXPECT_EQ(scene.clock(), clock);
  EXPECT_EQ(scene.opacity(), opacity);
  EXPECT_TRUE(same(scene.world().animals(), before));
  EXPECT_EQ(scene.surface()->contentVersion(), version) << "nothing new to draw";
  activeNow = true;
  // Time for a single step: the 60 idle seconds are not caught up, and the clock gains just 1/30.
  loop.advance(1.0 / 30 + 1e-9);
  EXPECT_NEAR(scene.clock(), clock + 1.0 / 30, 1e-6);
  EXPECT_FALSE(same(scene.world().animals(), before));
}

TEST_F(ZooSceneTest, SeededScenesRunAlike) {
  // Same seed as the fixture's generator, but a separate one: two scenes drawing from one
  // generator would take each other's numbers.
  Random other{5};
  Display second{ScreenInfo{1280, 800, 2, 25, "second"}, loop};
  ZooScene a(display, services.with(random), active());
  ZooScene b(second, services.with(other), active());
  loop.advance(120);
  EXPECT_TRUE(same(a.world().animals(), b.world().animals()));
}

TEST_F(ZooSceneTest, StopEndsTheStepsForGood) {
  ZooScene scene(display, services.with(random), active());
  loop.advance(1);
  scene.stop();
  const double clock = scene.clock();
  loop.advance(5);
  EXPECT_EQ(scene.clock(), clock);
  EXPECT_FALSE(scene.alive());
  // A direct call must do nothing either. The active callback still says yes here, so it is stop()
  // that holds the clock.
  scene.tick();
  EXPECT_EQ(scene.clock(), clock);
}

TEST_F(ZooSceneTest, FrameStepsByAnyTimeWhateverActiveSays) {
  activeNow = false;
  ZooScene scene(display, services.with(random), active());
  // One step of 0.75 s, not cut to the usual 1/30; half of the 1.5 s fade gives opacity 0.5.
  scene.frame(0.75f);
  EXPECT_NEAR(scene.clock(), 0.75, 1e-6);
  EXPECT_NEAR(scene.opacity(), 0.5, 1e-6);
}

TEST_F(ZooSceneTest, AnEmptyDisplayIsLoggedAndDrawsNothing) {
  // Has to exist before the scene, so that a message logged during construction is caught as well.
  testing::LogCapture logs;
  Display empty{ScreenInfo{0, 0, 1, 0, "empty"}, loop};
  ZooScene scene(empty, services.with(random), active());
  loop.advance(3);
  EXPECT_TRUE(logs.contains("zoo: the display has no area"));
  EXPECT_TRUE(scene.surface()->committedFrame().draws().empty());
  // The world runs on with nothing to draw on; the margin below 3 allows for a last step lost to
  // rounding.
  EXPECT_GT(scene.clock(), 2.9);
}

}  // namespace
}  // namespace pg
