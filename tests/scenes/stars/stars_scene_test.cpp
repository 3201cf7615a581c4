/*
 * Drives a StarsScene through simulated time on a virtual run loop and checks its layers,
 * committed frames and launch schedules. A test builds the scene on the shared display, moves the
 * clock with loop.advance and reads the state back through the scene's accessors or the display's
 * layer list. The clock moves when a test advances it, so due times and frame counts can be
 * checked tightly. The time lapse ties the tests together: it fades from about 415.86 s to 421.86
 * s, and the durations are chosen to fall before, inside or after that window.
 */
#include "scenes/stars/stars_scene.h"

#include <gtest/gtest.h>
#include <optional>

#include <cstring>

#include "platform/layers/shape_layer.h"
#include "scenes/stars/sky_backdrop.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

using sky::Star;

class StarsSceneTest : public ::testing::Test {
 protected:
  StarsSceneTest() {}

  // The closure reads activeNow at the time of the call, so a test can flip the flag while the
  // scene runs. It holds a pointer to the fixture and must not outlive it.
  std::function<bool()> active() {
    return [this] { return activeNow; };
  }
  const std::vector<std::shared_ptr<Layer>>& layers() const {
    return display.content()->sublayers();
  }
  // Copies the raw uniform bytes into a struct. A size mismatch is reported with EXPECT because
  // ASSERT needs a void function; the copy then takes the smaller size, and the zeroed struct
  // keeps the rest at 0.
  sky::StarUniforms uniforms(const StarsScene& scene) const {
    sky::StarUniforms u{};
    const auto bytes = scene.starLayer()->committedFrame().uniforms();
    EXPECT_EQ(bytes.size(), sizeof u);
    std::memcpy(&u, bytes.data(), std::min(bytes.size(), sizeof u));
    return u;
  }

  // Must stay ahead of services and display, which are constructed with it. The clock starts at
  // 100, so absolute due times below read as 100 plus a delay.
  VirtualRunLoop loop{100};
  testing::TestSceneServices services{loop};
  Display display{ScreenInfo{1600, 1000, 2, 0, "test"}, loop};
  Random random{42};
  bool activeNow = true;
  // The second value is what the scene's −52.32 cut looks at: −60 falls under it, so two of the
  // three stars remain.
  std::vector<Star> stars{{83.8, -5, 2, 5000}, {101.3, -16.7, -1.4, 10000}, {10, -60, 1, 4000}};
};

TEST_F(StarsSceneTest, LayersBottomToTopAndTheFirstFrame) {
  StarsScene scene(display, services.with(random), active(), stars);
  ASSERT_EQ(layers().size(), 3u);
  EXPECT_EQ(layers()[0], scene.starLayer());
  EXPECT_EQ(layers()[1], scene.cometLayer());
  EXPECT_EQ(layers()[2], scene.groundLayer());
  ASSERT_TRUE(scene.groundLayer()->contents());
  EXPECT_EQ(scene.groundLayer()->contents()->widthPx(), 3200);
  EXPECT_EQ(scene.groundLayer()->contentsScale(), 2);
  EXPECT_EQ(scene.groundLayer()->contents()->heightPx(), scene.groundLayer()->frame().height * 2);
  // The ground is a band along the bottom, as high as its horizon climbs on screen.
  const Rect ground = scene.groundLayer()->frame();
  EXPECT_EQ(ground.origin(), display.bounds().origin());
  EXPECT_EQ(ground.width, display.bounds().width);
  const double horizon = sky::horizonHeight(sky::Camera(display.bounds().size()));
  EXPECT_GT(ground.height, horizon - 8);
  EXPECT_LT(ground.height, display.bounds().height / 4);
  // Nothing of the silhouette is cut off: the band's top row is empty, its bottom
  // row solid.
  const Bitmap& g = *scene.groundLayer()->contents();
  // Takes alpha from the top byte of a 32-bit pixel. The memcpy avoids an unaligned or aliased
  // read, and ptrdiff_t widens the row offset before it is multiplied.
  const auto alpha = [&](int x, int y) {
    uint32_t word;
    std::memcpy(&word, g.data() + ptrdiff_t(y) * g.stride() + x * 4, 4);
    return word >> 24;
  };
  for (int x = 0; x < g.widthPx(); x += 7) {
    EXPECT_EQ(alpha(x, 0), 0u) << x;
    EXPECT_EQ(alpha(x, g.heightPx() - 1), 255u) << x;
  }
  // The sky is the surface's first draw, so nothing under it shows.
  EXPECT_TRUE(scene.starLayer()->opaque());
  EXPECT_EQ(scene.starLayer()->frame(), display.bounds());

  // The star below −52.32 is left out; one frame: the sky, then one instanced draw
  // of all the stars.
  EXPECT_EQ(scene.starCount(), 2u);
  ASSERT_TRUE(scene.starLayer()->hasFrame());
  const auto draws = scene.starLayer()->committedFrame().draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].primitive, gpu::SurfaceFrame::Primitive::fullScreenTriangle);
  EXPECT_EQ(draws[0].pipeline, scene.starResources().skyPipeline);
  EXPECT_EQ(draws[1].primitive, gpu::SurfaceFrame::Primitive::quadStrip);
  EXPECT_EQ(draws[1].source, gpu::SurfaceFrame::Source::staticBuffer);
  EXPECT_EQ(draws[1].pipeline, scene.starResources().pipeline);
  EXPECT_EQ(draws[1].instances, 2u);
  // The stars are drawn from a static buffer, so the frame carries no instance data of its own.
  EXPECT_TRUE(scene.starLayer()->committedFrame().instances().empty());
  EXPECT_EQ(scene.timeLapse().lst, 48.8);
  const sky::StarUniforms u = uniforms(scene);
  EXPECT_FLOAT_EQ(u.sky[0], 48.8f);
  EXPECT_FLOAT_EQ(u.screen[2], 2);
  EXPECT_FLOAT_EQ(u.screen[3], 1);

  // The comet sprite's size and head anchor.
  ASSERT_TRUE(scene.cometLayer()->contents()) << "the comet sprite was not drawn";
  EXPECT_NEAR(scene.cometLayer()->bounds().width, 150 * 1000 / 982.0, 0.5);
  EXPECT_EQ(scene.cometLayer()->anchorPoint(), sky::cometHeadAnchor);
}

TEST_F(StarsSceneTest, StepsFifteenTimesASecondOnlyWhileActive) {
  StarsScene scene(display, services.with(random), active(), stars);
  const uint64_t v0 = scene.starLayer()->contentVersion();
  loop.advance(1);
  EXPECT_NEAR(scene.timeLapse().lst, 48.8 + 0.2507, 1e-3);
  EXPECT_NEAR(scene.timeLapse().clock, 1, 1e-9);
  // One new version per step: a second at 15 steps gives exactly 15, so a skipped or doubled
  // commit fails.
  EXPECT_EQ(scene.starLayer()->contentVersion(), v0 + 15);

  activeNow = false;
  const double lst = scene.timeLapse().lst;
  const uint64_t v1 = scene.starLayer()->contentVersion();
  loop.advance(30);
  EXPECT_EQ(scene.timeLapse().lst, lst);
  EXPECT_NEAR(scene.timeLapse().clock, 1, 1e-9);
  EXPECT_EQ(scene.starLayer()->contentVersion(), v1);

  activeNow = true;
  // Paused time is not made up. Catching up on the 30 idle seconds would add about 7.5 degrees
  // here instead of 0.25.
  loop.advance(1);
  EXPECT_NEAR(scene.timeLapse().lst, lst + 0.2507, 1e-3);
}

TEST_F(StarsSceneTest, TheLoopFadesAfter416SecondsAndPicksANewComet) {
  StarsScene scene(display, services.with(random), active(), stars);
  loop.advance(415.8);
  EXPECT_FALSE(scene.timeLapse().fading());
  loop.advance(0.2);
  EXPECT_TRUE(scene.timeLapse().fading());
  loop.advance(1.5);
  // 1.64 s into a 3 s fade the opacity is about 0.453. One step changes it by 1/45, or 0.022, so
  // 0.03 allows for a frame of rounding.
  EXPECT_NEAR(scene.timeLapse().opacity, 1 - (417.5 - 415.86) / 3, 0.03);
  EXPECT_NEAR(uniforms(scene).screen[3], scene.timeLapse().opacity, 1e-6);
  // Pin the comet so that a fresh pick shows: at the jump the loop picks again.
  scene.setComet(sky::Comet{1000, 1000});
  // Reaches 419.1 s, just past the jump at about 418.86 s.
  loop.advance(1.6);
  EXPECT_LT(scene.timeLapse().lst, 10);
  EXPECT_TRUE(!scene.comet() || scene.comet()->ra < 200);
}

TEST_F(StarsSceneTest, CometFollowsTheSkyAndFadesWithTheStars) {
  StarsScene scene(display, services.with(random), active(), stars);
  scene.setComet(sky::Comet{sky::orionRA, 10});
  // In 140 s the sky turns about 35.1 degrees, from 48.8 to 83.9, which brings it level with
  // orionRA (83.8) well before the fade.
  loop.advance(140);
  const auto& comet = scene.cometLayer();
  ASSERT_TRUE(comet->contents()) << "the comet has no sprite";
  EXPECT_FALSE(comet->hidden());
  const auto want =
      scene.camera().project(sky::horizontal(sky::orionRA, 10, scene.timeLapse().lst));
  EXPECT_NEAR(comet->position().x, want->x, 1e-6);
  EXPECT_NEAR(comet->position().y, want->y, 1e-6);
  EXPECT_EQ(comet->opacity(), 1);
  scene.setComet(std::nullopt);
  EXPECT_TRUE(comet->hidden());
}

// A meteor's animation sits on its first sublayer, an airplane's on the layer itself. The empty
// check must come first, since indexing an empty vector is undefined.
int meteorsIn(const std::vector<std::shared_ptr<Layer>>& layers) {
  int n = 0;
  for (const auto& l : layers)
    if (!l->sublayers().empty() && l->sublayers()[0]->animation("meteor")) n++;
  return n;
}
int airplanesIn(const std::vector<std::shared_ptr<Layer>>& layers) {
  int n = 0;
  for (const auto& l : layers)
    if (l->animation("fly")) n++;
  return n;
}

TEST_F(StarsSceneTest, MeteorsAndAirlinersComeByTheirChains) {
  StarsScene scene(display, services.with(random), active(), stars);
  EXPECT_GE(scene.nextMeteorAt(), 100 + 6);
  EXPECT_LE(scene.nextMeteorAt(), 100 + 15);
  EXPECT_GE(scene.nextAirplaneAt(), 100 + 10);
  EXPECT_LE(scene.nextAirplaneAt(), 100 + 25);
  int meteors = 0, airplanes = 0;
  // 400 s ends before the fade, which would suppress launches. Calls in one chain are at least 10
  // s apart, so a step of 1/15 s sees at most one, and a changed due time counts as one call.
  for (int i = 0; i < 400 * 15; i++) {
    const double meteorDue = scene.nextMeteorAt(), airplaneDue = scene.nextAirplaneAt();
    loop.advance(1.0 / 15);
    if (scene.nextMeteorAt() != meteorDue) {
      meteors++;
      EXPECT_GE(scene.nextMeteorAt() - meteorDue, 10 - 1e-9);
      EXPECT_LE(scene.nextMeteorAt() - meteorDue, 40 + 1e-9);
    }
    if (scene.nextAirplaneAt() != airplaneDue) {
      airplanes++;
      EXPECT_GE(scene.nextAirplaneAt() - airplaneDue, 60 - 1e-9);
      EXPECT_LE(scene.nextAirplaneAt() - airplaneDue, 180 + 1e-9);
    }
    // Everything that flies stays below the ground.
    ASSERT_EQ(layers().back(), scene.groundLayer());
    ASSERT_LE(meteorsIn(layers()), 1);
  }
  // Even the slowest chain gets there: a first call at 15 s and nine gaps of 40 s put the tenth at
  // 375 s.
  EXPECT_GE(meteors, 10);
  EXPECT_GE(airplanes, 2);
}

TEST_F(StarsSceneTest, AMeteorCallDuringAFadeLaunchesNothingButSchedulesTheNext) {
  StarsScene scene(display, services.with(random), active(), stars);
  loop.advance(416.5);
  ASSERT_TRUE(scene.timeLapse().fading());
  // 418.5 s is still ahead of the jump, so the scene is fading out.
  loop.advance(2);  // let any meteor in flight go
  ASSERT_TRUE(scene.timeLapse().fading());
  const int before = meteorsIn(layers());
  scene.meteorCall();
  EXPECT_EQ(meteorsIn(layers()), before);
  EXPECT_GE(scene.nextMeteorAt(), loop.now() + 10);
  EXPECT_LE(scene.nextMeteorAt(), loop.now() + 40);
  // Steady again, the same call launches one.
  loop.advance(5);
  ASSERT_FALSE(scene.timeLapse().fading());
  const int steady = meteorsIn(layers());
  scene.meteorCall();
  EXPECT_EQ(meteorsIn(layers()), steady + 1);
}

TEST_F(StarsSceneTest, InactiveCallsLaunchNothingButKeepTheChainsGoing) {
  StarsScene scene(display, services.with(random), active(), stars);
  activeNow = false;
  const double meteorDue = scene.nextMeteorAt(), airplaneDue = scene.nextAirplaneAt();
  // The first calls are due within 15 s and 25 s, so both chains must pass through inactive calls
  // and reschedule.
  loop.advance(300);
  EXPECT_EQ(meteorsIn(layers()), 0);
  EXPECT_EQ(airplanesIn(layers()), 0);
  EXPECT_GT(scene.nextMeteorAt(), meteorDue);
  EXPECT_GT(scene.nextAirplaneAt(), airplaneDue);
}

TEST_F(StarsSceneTest, ALaunchedMeteorFreezesWithThePauseButLeavesOnTime) {
  StarsScene scene(display, services.with(random), active(), stars);
  const auto meteor = scene.launchMeteor({{800, 800}, {700, 600}, 0.8});
  EXPECT_EQ(layers()[layers().size() - 2], meteor);
  // Pausing stops the content's local time but not the run loop, which is what the removal
  // follows: 0.9 s in, the meteor is still attached although its 0.8 s flight is over.
  display.setPaused(true);
  loop.advance(0.4);
  const double frozen = display.content()->localTime();
  loop.advance(0.5);
  EXPECT_EQ(display.content()->localTime(), frozen);
  EXPECT_NE(meteor->superlayer(), nullptr);
  loop.advance(0.2);  // 1.1 s = duration + 0.3
  EXPECT_EQ(meteor->superlayer(), nullptr);

  const auto plane = scene.launchAirplane({{-20, 500}, {1620, 500}, 60, false});
  // The display is still paused, yet the 60 s flight is taken down between 60.4 s and 60.6 s.
  loop.advance(60.4);
  EXPECT_NE(plane->superlayer(), nullptr);
  loop.advance(0.2);
  EXPECT_EQ(plane->superlayer(), nullptr);
}

TEST_F(StarsSceneTest, StopEndsTheTimerAndTheChains) {
  StarsScene scene(display, services.with(random), active(), stars);
  // The scene stays active, so the stillness afterwards must come from stop. The 600 s would
  // otherwise cover a fade, a jump and many launches.
  scene.stop();
  const double lst = scene.timeLapse().lst;
  const size_t n = layers().size();
  loop.advance(600);
  EXPECT_EQ(scene.timeLapse().lst, lst);
  EXPECT_EQ(layers().size(), n);
}

TEST_F(StarsSceneTest, AnEmptyStarListLeavesTheRestOfTheScene) {
  StarsScene scene(display, services.with(random), active(), {});
  EXPECT_EQ(scene.starCount(), 0u);
  // The sky alone.
  const auto draws = scene.starLayer()->committedFrame().draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].primitive, gpu::SurfaceFrame::Primitive::fullScreenTriangle);
  loop.advance(1);
  EXPECT_GT(scene.timeLapse().lst, 48.8);
  // One second is too early for a launch, the first being due after 6 s at the soonest.
  EXPECT_EQ(layers().size(), 3u);
}

}  // namespace
}  // namespace pg
