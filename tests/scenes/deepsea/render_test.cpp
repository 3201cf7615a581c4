// The scene through the whole drawing path: the compositor runs the surface's
// frame and lays the gauge over it.
#include <gtest/gtest.h>
#include <optional>

#include <memory>
#include <string>

#include "platform/compositor/compositor.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"
#include "scenes/deepsea/deep_sea_scene.h"
#include "scenes/scene_services.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

class DeepSeaRenderTest : public ::testing::Test {
 protected:
  gpu::Device device;  // first: what is drawn with it goes before it
  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    ASSERT_TRUE(device.makeCurrent());
  }

  Image render(Display& display) {
    const int w = int(display.bounds().width * display.scale());
    const int h = int(display.bounds().height * display.scale());
    gpu::RenderTarget target(device, w, h);
    compositor.draw(*display.content(), display.scale(), target, loop.now());
    return target.readPixels();
  }

  testing::TempDir dir;
  VirtualRunLoop loop;
  Defaults defaults{dir / "defaults.json"};
  Compositor compositor{device};
};

// A minute in: lit creatures over the water, and the gauge in the lower left.
TEST_F(DeepSeaRenderTest, AMinuteInShowsCreaturesAndTheGauge) {
  Display display{ScreenInfo{640, 400, 1, 0, "sea"}, loop};
  Random random{8};
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, [] { return true; });
  loop.advance(60);
  const Image img = render(display);
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "scenes" / "deepsea";
  std::filesystem::create_directories(dir);
  writePng(img, dir / "sea-60s.png");
  int bright = 0, gauge = 0;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const uint8_t* p = img.pixel(x, y);
      const int sum = p[0] + p[1] + p[2];
      // Rows from the top; the gauge's box is 22…342 × 18…36 points from the bottom.
      const bool inGauge = x >= 22 && x < 342 && y >= img.height - 36 && y < img.height - 18;
      if (inGauge)
        gauge += sum > 90;
      else
        bright += sum > 90;
    }
  EXPECT_GT(bright, 500) << "creatures";
  EXPECT_GT(gauge, 40) << "gauge text";
}

// A pipeline the driver refuses is reported once, on one line; the world and the
// gauge go on without a picture.
TEST_F(DeepSeaRenderTest, ShaderFailureIsLoggedOnceAndTheSceneRunsOn) {
  Display display{ScreenInfo{320, 200, 1, 0, "sea"}, loop};
  Random random{8};
  bool activeNow = true;
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, [&] { return activeNow; });
  auto broken = std::make_shared<gpu::SurfaceResources>("deep sea");
  for (const gpu::PipelineDesc& p : scene.resources().gpu->pipelines()) {
    gpu::PipelineDesc copy = p;
    if (&p == &scene.resources().gpu->pipelines().back())
      copy.fragment.push_back(gpu::ShaderPiece("broken", "void main() { undefinedThing; }\n"));
    broken->addPipeline(copy);
  }
  for (const auto& b : scene.resources().gpu->staticBuffers()) broken->addStaticBuffer(b);
  scene.surface()->setResources(broken);

  testing::LogCapture log;
  loop.advance(1);
  render(display);
  const std::string gauge = scene.gauge()->string();
  loop.advance(60);
  render(display);
  int lines = 0;
  for (const std::string& line : log.lines()) {
    if (line.rfind("deep sea shader: ", 0) != 0) continue;
    lines++;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_NEAR(scene.clock(), 61, 1e-6);
  EXPECT_NE(scene.gauge()->string(), gauge);
  EXPECT_EQ(scene.gauge()->opacity(), 1);
}

}  // namespace
}  // namespace pg
