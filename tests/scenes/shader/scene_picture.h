#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gpu/testing/surface_pixels.h"
#include "platform/image/image.h"
#include "platform/random/random.h"
#include "scenes/display.h"
#include "scenes/shader/shader_scene.h"
#include "shader_test_support.h"

namespace pg::testing {

using SceneFactory = std::unique_ptr<Scene> (*)(Display&, const SceneServices&,
                                                std::function<bool()>);

// One shader scene on a small display (200 × 125 points: llvmpipe is slow, and
// the features looked for are large), looked at as pictures.
class ScenePictureTest : public ShaderSceneTest {
 protected:
  ~ScenePictureTest() override { display.scene.reset(); }

  // Scenes that schedule events draw from the fixture's random numbers: reseeded, so
  // a picture does not depend on which tests ran before.
  ShaderScene& make(SceneFactory factory) {
    display.scene.reset();
    display.clear();
    random.reseed(1);
    display.scene = factory(display, services, active());
    auto* scene = dynamic_cast<ShaderScene*>(display.scene.get());
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  // The scene's current frame as drawn now.
  Image frame(ShaderScene& scene) {
    scene.draw();
    return surfacePixels(device, *scene.surface(), display.scale());
  }
  // A fresh scene, faded in, stepped to `seconds` of scene time.
  Image renderAt(SceneFactory factory, double seconds) {
    ShaderScene& scene = make(factory);
    loop.advance(1.6);
    EXPECT_EQ(scene.opacity(), 1.0f);
    scene.step(float(seconds - scene.clock()));
    return frame(scene);
  }

  Display display{{200, 125, 1, 0, "test"}, loop};
};

// Mean colour of a box in scene units: x as a fraction of the width, y as a fraction
// of the height from the bottom (0 … 1, y up).
struct Mean {
  double r = 0, g = 0, b = 0;
  double luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};
inline Mean meanIn(const Image& im, double x0, double x1, double y0, double y1) {
  Mean m;
  int n = 0;
  for (int y = 0; y < im.height; y++) {
    double sy = 1 - (y + 0.5) / im.height;
    if (sy < y0 || sy >= y1) continue;
    for (int x = 0; x < im.width; x++) {
      double sx = (x + 0.5) / im.width;
      if (sx < x0 || sx >= x1) continue;
      const uint8_t* p = im.pixel(x, y);
      m.r += p[0], m.g += p[1], m.b += p[2];
      n++;
    }
  }
  if (n > 0) m.r /= n, m.g /= n, m.b /= n;
  return m;
}
inline double luma(const uint8_t* p) {
  return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}
// Mean absolute difference of the green channel over a box (as `meanIn`).
inline double changeIn(const Image& a, const Image& b, double x0, double x1, double y0, double y1) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < a.height; y++) {
    double sy = 1 - (y + 0.5) / a.height;
    if (sy < y0 || sy >= y1) continue;
    for (int x = 0; x < a.width; x++) {
      double sx = (x + 0.5) / a.width;
      if (sx < x0 || sx >= x1) continue;
      sum += std::abs(int(a.pixel(x, y)[1]) - int(b.pixel(x, y)[1]));
      n++;
    }
  }
  return n ? sum / n : 0;
}

// Against a picture looked at and kept: llvmpipe may round a hash the other way here
// and there (a star comes or goes), so a few pixels may differ a lot.
inline void expectLikeFixture(const Image& image, const std::string& name) {
  auto fixture =
      readPng(std::filesystem::path(PG_SOURCE_DIR) / "tests/scenes/shader/fixtures" / name);
  ASSERT_TRUE(fixture) << name;
  ImageDiff diff = compareImages(image, *fixture);
  ASSERT_TRUE(diff.sameSize) << name;
  EXPECT_LT(diff.meanDiff, 1.0) << name << " max " << diff.maxDiff;
  int off = 0;
  for (size_t i = 0; i < image.rgba.size(); i++)
    off += std::abs(image.rgba[i] - fixture->rgba[i]) > 16;
  EXPECT_LT(off, int(image.rgba.size() / 100)) << name;
}

}  // namespace pg::testing
