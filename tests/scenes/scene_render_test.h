#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "testing/scene_services.h"

namespace pg::testing {

// Where a scene's samples for a person to look at go; the folder survives the run.
inline std::filesystem::path sceneSample(const std::string& scene, const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "scenes" / scene;
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A layer scene on one display, drawn through the compositor as the desktop draws
// it, on virtual time.
class SceneRenderTest : public ::testing::Test {
 protected:
  explicit SceneRenderTest(ScreenInfo screen) : display(screen, loop) {}

  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    ASSERT_TRUE(device.makeCurrent());
  }

  Image render() {
    const int w = int(display.bounds().width * display.scale());
    const int h = int(display.bounds().height * display.scale());
    if (!target.ok()) target = gpu::RenderTarget(device, w, h);
    compositor.draw(*display.content(), display.scale(), target, loop.now());
    return target.readPixels();
  }

  gpu::Device device;
  VirtualRunLoop loop{100};
  TestSceneServices services{loop};
  Display display;
  Compositor compositor{device};
  gpu::RenderTarget target;
};

}  // namespace pg::testing
