// What every shader scene shares: its source passes the reference compiler, and it
// runs at 30 fps at its own render scale without a word in the log.
#include <gtest/gtest.h>

#include "platform/gpu/testing/glsl_validator.h"
#include "scene_picture.h"
#include "scenes/shader/blackhole_scene.h"
#include "scenes/shader/campfire_scene.h"
#include "scenes/shader/lava_scene.h"
#include "scenes/shader/solar_scene.h"
#include "scenes/shader/sun_scene.h"
#include "scenes/shader/volcano_scene.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile campfire, lava, volcano, sun, blackhole, solar;
}
namespace {

// One scene's source and factory with the values it must report. The source is held by reference,
// so filling the table only binds to objects defined in another translation unit and reads nothing
// from them.
struct SceneCase {
  const char* name;
  const EmbeddedFile& source;
  testing::SceneFactory make;
  double renderScale;
  PixelSize pixels;  // on the 200 × 125 point test display
};

// The pixel size is the display size times the render scale with the fraction dropped: 125 × 0.7 =
// 87.5 gives 87, and 125 × 0.9 = 112.5 gives 112.
const SceneCase kScenes[] = {
    {"campfire", embedded::campfire, &makeCampfireScene, 0.8, {160, 100}},
    {"lava", embedded::lava, &makeLavaScene, 0.7, {140, 87}},
    {"volcano", embedded::volcano, &makeVolcanoScene, 0.8, {160, 100}},
    {"sun", embedded::sun, &makeSunScene, 0.8, {160, 100}},
    {"blackhole", embedded::blackhole, &makeBlackHoleScene, 0.6, {120, 75}},
    {"solar", embedded::solar, &makeSolarSystemScene, 0.9, {180, 112}},
};

class ShaderScenes : public testing::ScenePictureTest {};

TEST(ShaderSceneSources, PassTheReferenceCompiler) {
  for (const SceneCase& c : kScenes) {
    // A failed EXPECT does not leave the loop, so one run names every source that the compiler
    // rejects.
    auto fragment =
        gpu::testing::validateGlsl(ShaderScene::fragmentPieces(c.source), gpu::Stage::fragment);
    EXPECT_TRUE(fragment.ok) << c.name << ": " << fragment.log;
  }
}

TEST_F(ShaderScenes, EachIsAThirtyFrameSceneAtItsRenderScale) {
  for (const SceneCase& c : kScenes) {
    // Opened before the scene is made, and anew for each row, so that messages from construction
    // count too.
    testing::LogCapture logs;
    ShaderScene& scene = make(c.make);
    EXPECT_EQ(scene.name(), c.name);
    EXPECT_EQ(scene.fps(), 30.0) << c.name;
    EXPECT_EQ(scene.surface()->renderScale(), c.renderScale) << c.name;
    EXPECT_TRUE(scene.canDraw()) << c.name;
    // The message is evaluated only on failure, when at least one line exists for lines()[0].
    EXPECT_TRUE(logs.lines().empty()) << c.name << ": " << logs.lines()[0];
    EXPECT_EQ(scene.surface()->pixelSize(display.scale()), c.pixels) << c.name;
  }
}

}  // namespace
}  // namespace pg
