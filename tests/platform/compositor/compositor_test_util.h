#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"
#include "platform/layers/layer.h"

namespace pg::testing {

// Pixel (x, y) counted from the bottom left, as layers count.
inline const uint8_t* at(const Image& img, int x, int y) {
  return &img.rgba[(static_cast<size_t>(img.height - 1 - y) * img.width + x) * 4];
}

// Where samples for a person to look at go; the folder survives the run.
inline std::filesystem::path sample(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "compositor";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// A surface pipeline's vertex shader: one triangle over the whole target.
inline const char* const kFullScreenTriangleVs =
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0,"
    " gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n}\n";

// Rendering tests need a device; without one they fail rather than skip.
class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    ASSERT_TRUE(device.makeCurrent());
  }

  // A content-like root of w × h points.
  static std::shared_ptr<Layer> root(double w, double h) {
    auto r = Layer::make();
    r->setFrame({0, 0, w, h});
    return r;
  }

  Image render(Layer& root, double scale = 1, double now = 0) {
    int w = static_cast<int>(root.bounds().width * scale);
    int h = static_cast<int>(root.bounds().height * scale);
    if (!target_.ok() || target_.width() != w || target_.height() != h)
      target_ = gpu::RenderTarget(device, w, h);
    compositor.draw(root, scale, target_, now);
    return target_.readPixels();
  }

  gpu::Device device;
  Compositor compositor{device};
  gpu::RenderTarget target_;
};

}  // namespace pg::testing
