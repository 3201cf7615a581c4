#include <gtest/gtest.h>

#include "scene_picture.h"
#include "scenes/shader/blackhole_scene.h"
#include "scenes/shader/campfire_scene.h"
#include "scenes/shader/lava_scene.h"
#include "scenes/shader/solar_scene.h"
#include "scenes/shader/sun_scene.h"
#include "scenes/shader/volcano_scene.h"

// Every shader scene stands still while it is not active (its clock and its picture)
// and moves again once it is: where it moves most, by at least how much.
namespace pg {
namespace {

struct PauseCase {
  const char* name;
  testing::SceneFactory make;
  double resumeFor;       // seconds after the resume
  double x0, x1, y0, y1;  // where it moves (as testing::changeIn)
  double minChange;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.name;
}

class ShaderScenePause : public testing::ScenePictureTest,
                         public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ShaderScenePause, MovesWithTimeAndStandsStillWhilePaused) {
  const PauseCase& c = GetParam();
  ShaderScene& scene = make(c.make);
  loop.advance(1.6);
  const Image a = frame(scene);
  activeNow = false;
  const double clock = scene.clock();
  loop.advance(3);
  EXPECT_EQ(scene.clock(), clock);
  EXPECT_EQ(frame(scene).rgba, a.rgba);
  activeNow = true;
  scene.refresh(true);  // as the controller does after every change
  loop.advance(c.resumeFor);
  const Image b = frame(scene);
  EXPECT_GT(testing::changeIn(a, b, c.x0, c.x1, c.y0, c.y1), c.minChange);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ShaderScenePause,
    ::testing::Values(PauseCase{"lava", &makeLavaScene, 1, 0, 1, 0, 0.35, 3.0},
                      PauseCase{"volcano", &makeVolcanoScene, 1, 0.45, 0.7, 0.55, 0.9, 2.0},
                      PauseCase{"campfire", &makeCampfireScene, 0.5, 0.4, 0.6, 0.22, 0.5, 4.0},
                      PauseCase{"solar", &makeSolarSystemScene, 3, 0, 1, 0, 1, 0.3},
                      PauseCase{"blackhole", &makeBlackHoleScene, 2, 0.2, 0.9, 0.4, 0.6, 1.0},
                      PauseCase{"sun", &makeSunScene, 2, 0.2, 0.8, 0.05, 0.45, 1.0}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pg
