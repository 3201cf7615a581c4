// Each creature kind on its own in the middle of the screen, drawn by the scene's
// own pipelines: its quad is not empty, nothing outside it changed, and its colour
// is the one its shape is painted with.
#include <gtest/gtest.h>
#include <optional>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_runner.h"
#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/image/image.h"
#include "scenes/deepsea/deep_sea_scene.h"
#include "scenes/scene_services.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using deepsea::Creature;

std::filesystem::path samplePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "scenes" / "deepsea";
  std::filesystem::create_directories(dir);
  return dir / name;
}

struct Rgb {
  float r, g, b;
};

class DeepSeaPictureTest : public ::testing::Test {
 protected:
  gpu::Device device;  // first: what is drawn with it goes before it
  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    ASSERT_TRUE(device.makeCurrent());
  }

  Image render(Display& display) {
    const int w = int(display.bounds().width * display.scale());
    const int h = int(display.bounds().height * display.scale());
    auto* surface = dynamic_cast<SurfaceLayer*>(display.content()->sublayers().front().get());
    return testing::runSurfaceFrame(device, *surface->resources(), surface->committedFrame(), w, h);
  }

  testing::TempDir dir;
  VirtualRunLoop loop;
  Defaults defaults{dir / "defaults.json"};
};

// Pixel (x, y) counted from the lower left, as 0…1 floats.
Rgb at(const Image& img, int x, int y) {
  const uint8_t* p = img.pixel(x, img.height - 1 - y);
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}
float cosine(Rgb a, Rgb b) {
  const float d = a.r * b.r + a.g * b.g + a.b * b.b;
  return d / std::sqrt((a.r * a.r + a.g * a.g + a.b * a.b) * (b.r * b.r + b.g * b.g + b.b * b.b));
}

// Kinds that paint their own colours are given this one to show they ignore it.
constexpr Rgb kRed{1.0f, 0.1f, 0.1f};

struct KindCase {
  int kind;
  float size;
  Rgb color;  // the instance colour
  // Either the colour of the brightest glow (compared by hue) ...
  bool glow;
  // ... or the painted colour at a point of the shape (shape units, head toward −x).
  float px, py;
  Rgb expected;
};

TEST_F(DeepSeaPictureTest, EachKindDrawsInsideItsQuadInItsOwnColour) {
  const KindCase cases[] = {
      {0, 110, {0.55f, 0.75f, 1.0f}, true, 0, 0, {0.55f, 0.75f, 1.0f}},
      // The body glow at the centre, where no comb row runs.
      {1, 170, {0.8f, 0.9f, 1.0f}, false, 0, 0, {0.096f, 0.108f, 0.12f}},
      {2, 170, {0.35f, 0.75f, 1.0f}, true, 0, 0, {0.35f, 0.75f, 1.0f}},
      {3, 300, {0.45f, 0.9f, 0.85f}, true, 0, 0, {0.615f, 0.93f, 0.895f}},
      {4, 250, {0.55f, 0.95f, 1.0f}, true, 0, 0, {0.73f, 0.97f, 1.0f}},
      {5, 150, {0.8f, 0.9f, 1.0f}, true, 0, 0, {0.8f, 0.9f, 1.0f}},
      {6, 280, {0.35f, 0.72f, 1.0f}, true, 0, 0, {0.35f, 0.72f, 1.0f}},
      {7, 300, kRed, false, -0.3f, 0.1f, {0.133f, 0.174f, 0.207f}},
      {8, 180, kRed, true, 0, 0, {0.3f, 0.65f, 1.0f}},
      {9, 300, kRed, false, -0.3f, -0.1f, {0.25f, 0.28f, 0.30f}},
      {10, 300, kRed, false, -0.75f, 0.05f, {0.18f, 0.18f, 0.2f}},
      {11, 300, kRed, false, 0, 0, {0, 0, 0}},  // worked out below
      {12, 300, kRed, false, 0.21f, 0.07f, {0.526f, 0.263f, 0.066f}},
  };
  const deepsea::Aspect* aspects = deepsea::kAspects.data();
  for (const KindCase& k : cases) {
    SCOPED_TRACE("kind " + std::to_string(k.kind));
    Display display{ScreenInfo{640, 400, 1, 0, "sea"}, loop};
    Random random{8};
    DeepSeaScene scene(display, SceneServices{loop, random, defaults}, [] { return false; });
    // Faded in, with nothing else about.
    for (int i = 0; i < 75; i++) scene.frame(DeepSeaScene::kStep);
    auto& cs = scene.life().creatures();
    cs.clear();
    scene.frame(0);
    const Image empty = render(display);

    Creature c;
    c.kind = float(k.kind);
    c.x = 320;
    c.y = 200;
    c.distance = 0.35f;
    c.size = k.size;
    c.phase = 0.3f;
    c.age = k.kind == 2 ? 0.3f : 10;  // the plankton cloud is a brief flash
    c.life = k.kind == 2 ? 4 : 1000;
    c.facing = 1;
    c.r = k.color.r;
    c.g = k.color.g;
    c.b = k.color.b;
    cs.push_back(c);
    scene.frame(0);
    const Image img = render(display);
    writePng(img, samplePath("kind-" + std::to_string(k.kind) + ".png"));

    const auto aspect = aspects[size_t(k.kind)];
    const int x0 = int(std::floor(320 - aspect.width * k.size)) - 2;
    const int x1 = int(std::ceil(320 + aspect.width * k.size)) + 2;
    const int y0 = int(std::floor(200 - aspect.height * k.size)) - 2;
    const int y1 = int(std::ceil(200 + aspect.height * k.size)) + 2;
    int inside = 0, outside = 0, quad = 0;
    std::vector<std::pair<float, Rgb>> glows;
    for (int y = 0; y < img.height; y++)
      for (int x = 0; x < img.width; x++) {
        const Rgb a = at(img, x, y), b = at(empty, x, y);
        const Rgb d{a.r - b.r, a.g - b.g, a.b - b.b};
        const bool changed = std::max({std::abs(d.r), std::abs(d.g), std::abs(d.b)}) > 1.5f / 255;
        const bool in = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        quad += in;
        if (changed) (in ? inside : outside)++;
        if (in) glows.push_back({d.r + d.g + d.b, d});
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, quad / 50) << "the quad is all but empty";

    if (k.glow) {
      // The brightest twentieth of a percent of the quad's added light.
      const size_t n = std::max<size_t>(8, glows.size() / 2000);
      std::partial_sort(glows.begin(), glows.begin() + std::ptrdiff_t(n), glows.end(),
                        [](auto& a, auto& b) { return a.first > b.first; });
      Rgb mean{0, 0, 0};
      for (size_t i = 0; i < n; i++) {
        mean.r += glows[i].second.r / float(n);
        mean.g += glows[i].second.g / float(n);
        mean.b += glows[i].second.b / float(n);
      }
      EXPECT_GT(cosine(mean, k.expected), 0.97f)
          << "glow " << mean.r << " " << mean.g << " " << mean.b;
    } else {
      // A 5 × 5 patch around the point, against what lies behind it.
      const int cx = int(std::lround(320 + k.px * k.size));
      int cy = int(std::lround(200 + k.py * k.size));
      Rgb expected = k.expected;
      if (k.kind == 11) {
        // The oarfish's body waves and its silver shimmers: both at this moment.
        const float t = float(std::fmod(scene.clock(), 3600.0)) + 10 * c.phase;
        cy = int(std::lround(200 + 0.022f * std::sin(2.2f * t) * k.size));
        const float sheen = 0.5f + 0.5f * std::sin(-1.5f * t);
        const float f = 0.6064f * (0.6f + 0.4f * sheen);
        expected = {0.9f * (0.22f + 0.28f * f), 0.9f * (0.25f + 0.3f * f),
                    0.9f * (0.28f + 0.32f * f)};
      }
      Rgb mean{0, 0, 0};
      for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
          const Rgb a = at(img, cx + dx, cy + dy);
          mean.r += a.r / 25;
          mean.g += a.g / 25;
          mean.b += a.b / 25;
        }
      const Rgb back = at(empty, cx, cy);
      // Opaque bodies cover the water; glowing ones add to it.
      const float cover = k.kind == 1 ? 0.88f : k.kind == 11 ? 0.1f : k.kind == 7 ? 0.04f : 0.03f;
      EXPECT_NEAR(mean.r, expected.r + back.r * cover, 0.04f) << "red";
      EXPECT_NEAR(mean.g, expected.g + back.g * cover, 0.04f) << "green";
      EXPECT_NEAR(mean.b, expected.b + back.b * cover, 0.04f) << "blue";
    }
  }
}

// facing −1 is the mirror image of facing +1: the quad is not flipped, the shape is.
TEST_F(DeepSeaPictureTest, FacingMirrorsTheSubmersible) {
  Image pictures[2];
  for (int i = 0; i < 2; i++) {
    Display display{ScreenInfo{640, 400, 1, 0, "sea"}, loop};
    Random random{8};
    DeepSeaScene scene(display, SceneServices{loop, random, defaults}, [] { return false; });
    for (int n = 0; n < 75; n++) scene.frame(DeepSeaScene::kStep);
    auto& cs = scene.life().creatures();
    cs.clear();
    Creature c;
    c.kind = 12;
    c.x = 320;
    c.y = 200;
    c.distance = 0.35f;
    c.size = 300;
    c.age = 10;
    c.life = 1000;
    c.phase = 0.5f;
    c.facing = i == 0 ? 1.0f : -1.0f;
    cs.push_back(c);
    scene.frame(0);
    pictures[i] = render(display);
  }
  // The orange hull sits right of the centre facing left, left of it facing right.
  auto orange = [](const Image& img, int x) {
    const Rgb p = at(img, x, 200 + 21);
    return p.r > 0.3f && p.r > 1.6f * p.g;
  };
  EXPECT_TRUE(orange(pictures[0], 320 + 120));
  EXPECT_FALSE(orange(pictures[0], 320 - 120));
  EXPECT_TRUE(orange(pictures[1], 320 - 120));
  EXPECT_FALSE(orange(pictures[1], 320 + 120));
}

TEST_F(DeepSeaPictureTest, FirstFrameIsBlack) {
  Display display{ScreenInfo{320, 200, 1, 0, "sea"}, loop};
  Random random{8};
  DeepSeaScene scene(display, SceneServices{loop, random, defaults}, [] { return true; });
  const Image img = render(display);
  int lit = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4)
    lit += img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2] > 0;
  EXPECT_EQ(lit, 0);
}

}  // namespace
}  // namespace pg
