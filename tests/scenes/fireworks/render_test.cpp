#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/image/image.h"
#include "scenes/fireworks/fireworks_scene.h"
#include "scenes/scene_render_test.h"

namespace pg {
namespace {

using fireworks::Pattern;

std::filesystem::path samplePath(const std::string& name) {
  return testing::sceneSample("fireworks", name);
}

class FireworksRenderTest : public testing::SceneRenderTest {
 protected:
  FireworksRenderTest() : SceneRenderTest(ScreenInfo{960, 540, 1, 25, "render"}) {}

  struct Look {
    int bright = 0;    // pixels with a channel sum above 360
    int coloured = 0;  // bright ones whose channels differ by more than 120
    int brightest = 0;
    double mean = 0;  // channel sum
  };
  // Rows y0..y1 counted from the bottom.
  static Look look(const Image& img, int y0, int y1) {
    Look l;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); y++) {
      const uint8_t* row = &img.rgba[size_t(img.height - 1 - y) * size_t(img.width) * 4];
      for (int x = 0; x < img.width; x++) {
        const int r = row[x * 4], g = row[x * 4 + 1], b = row[x * 4 + 2];
        const int sum = r + g + b;
        l.mean += sum;
        l.brightest = std::max(l.brightest, sum);
        if (sum <= 360) continue;
        l.bright++;
        l.coloured += std::max({r, g, b}) - std::min({r, g, b}) > 120;
      }
    }
    l.mean /= std::max(1, (std::min(img.height, y1) - std::max(0, y0)) * img.width);
    return l;
  }
};

// A seeded show, pinned at a few moments by pictures that were looked at.
TEST_F(FireworksRenderTest, SeededShowOverTheSkyline) {
  Random random(5);
  FireworksScene scene(display, services.with(random), [] { return true; });
  const Image sky = render();
  writePng(sky, samplePath("sky.png"));
  // Dark all over; the skyline's base band darker than the sky above the roofs.
  EXPECT_LT(look(sky, 0, 540).brightest, 3 * 110);
  EXPECT_LT(look(sky, 0, 18).mean * 2, look(sky, 70, 90).mean);
  Image frames[3];
  const double at[3] = {4.5, 9, 14};
  double t = 0;
  for (int i = 0; i < 3; i++) {
    loop.advance(at[i] - t);
    t = at[i];
    frames[i] = render();
    writePng(frames[i], samplePath("show_" + std::to_string(int(at[i] * 10)) + ".png"));
  }
  ASSERT_GE(scene.shellsLaunched(), 5);
  // Bright, coloured bursts above the skyline.
  for (const Image& f : frames) {
    const Look above = look(f, int(0.3 * 540), 540);
    // A willow on its own is the dimmest: thin gold threads.
    EXPECT_GT(above.brightest, 340);
    EXPECT_GT(above.bright, 40);
    EXPECT_GT(above.coloured, 40);
  }

  const auto fixtures = std::filesystem::path(PG_SOURCE_DIR) / "tests/scenes/fireworks/fixtures";
  for (int i = 0; i < 3; i++) {
    const std::string name = "show_" + std::to_string(int(at[i] * 10)) + ".png";
    auto want = readPng(fixtures / name);
    ASSERT_TRUE(want) << name;
    ImageDiff d = compareImages(frames[i], *want);
    ASSERT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDiff, 24) << name << " mean " << d.meanDiff;
    EXPECT_LT(d.meanDiff, 0.1) << name;
  }
}

// Each pattern and a comet fan alone, a second after the burst: something bright
// is there, and once everything has gone only the sky is left.
TEST_F(FireworksRenderTest, EveryPatternShowsAndGoes) {
  Random random(3);
  FireworksScene scene(display, services.with(random), [] { return false; });
  const Image sky = render();
  const Pattern patterns[] = {Pattern::kiku, Pattern::botan,  Pattern::willow,
                              Pattern::palm, Pattern::senrin, Pattern::kikuCore};
  for (Pattern p : patterns) {
    auto shell = scene.shell(p);
    const double rise = shell->sublayers()[0]->animation("lift")->duration;
    loop.advance(rise * 0.6);
    const Look rising = look(render(), 0, 540);
    loop.advance(rise * 0.4 + 1);
    const Image burst = render();
    std::string name(fireworks::patternName(p));
    std::replace(name.begin(), name.end(), ' ', '_');
    writePng(burst, samplePath("pattern_" + name + ".png"));
    const Look l = look(burst, int(0.2 * 540), 540);
    EXPECT_GT(l.bright, 40) << name;
    EXPECT_GT(l.bright, rising.bright) << name;
    loop.advance(6);
    EXPECT_EQ(display.content()->sublayers().size(), 1u) << name;
  }
  scene.cometFan();
  loop.advance(1.2);
  const Image fan = render();
  writePng(fan, samplePath("comet_fan.png"));
  EXPECT_GT(look(fan, 0, 540).bright, 20);
  loop.advance(6);
  EXPECT_EQ(compareImages(render(), sky).maxDiff, 0);
}

}  // namespace
}  // namespace pg
