#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/image/image.h"
#include "platform/layers/animation.h"
#include "scenes/scene_render_test.h"
#include "scenes/thunderstorm/lightning_scene.h"

namespace pg {
namespace {

std::filesystem::path samplePath(const std::string& name) {
  return testing::sceneSample("thunderstorm", name);
}

// Renders a bolt at chosen moments of its strike through the compositor.
class LightningRenderTest : public testing::SceneRenderTest {
 protected:
  LightningRenderTest() : SceneRenderTest(ScreenInfo{960, 540, 1, 0, "render"}) {}

  // Brightest pixel (sum of channels) in a band of rows, counted from the bottom.
  static int brightest(const Image& img, int y0, int y1) {
    int best = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); y++) {
      const uint8_t* row = &img.rgba[size_t(img.height - 1 - y) * size_t(img.width) * 4];
      for (int x = 0; x < img.width; x++)
        best = std::max(best, row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]);
    }
    return best;
  }

  Random random{2024};
};

TEST_F(LightningRenderTest, StrikeFromLeaderToFade) {
  LightningScene scene(display, services.with(random), [] { return false; });
  const Image sky = render();
  writePng(sky, samplePath("sky.png"));
  // The lighter colour at the top.
  EXPECT_GT(brightest(sky, 530, 540), brightest(sky, 0, 10));
  EXPECT_LT(brightest(sky, 0, 540), 3 * 30);

  loop.advance(0.5);
  // A ground strike, so the leader's front is known at each moment.
  lightning::Bolt b;
  do {
    b = lightning::drawBolt(random, display.bounds().size());
  } while (b.endY > 0);
  const double t0 = loop.now();
  auto bolt = scene.strike(b);
  const auto& light = dynamic_cast<const KeyframeAnimation&>(*bolt.main->animation("light"));
  const double total = light.duration;
  const double leader = b.leader;
  // The first re-strike's peak: the key after the first dip.
  const double restrike = light.keyTimes[5] * total;

  struct Moment {
    const char* name;
    double at;
  };
  const Moment moments[] = {
      {"leader", leader * 0.5}, {"return_stroke", leader + 0.03}, {"after_stroke", leader + 0.12},
      {"restrike", restrike},   {"fade", total - 0.15},           {"gone", total + 0.25},
  };
  std::vector<int> peak;
  std::vector<Image> shots;
  for (const Moment& m : moments) {
    loop.advance(t0 + m.at - loop.now());
    shots.push_back(render());
    writePng(shots.back(), samplePath(std::string("strike_") + m.name + ".png"));
    peak.push_back(brightest(shots.back(), 0, 540));
  }
  // Halfway through the leader nothing is drawn well below its front.
  const int front = int(b.topY - 0.5 * b.drop());
  EXPECT_GT(brightest(shots[0], front + 20, 540), 3 * 60);
  EXPECT_LT(brightest(shots[0], 0, front - 40), 3 * 30);
  EXPECT_GT(brightest(shots[1], 0, front - 40), 3 * 200);

  // Against the pictures looked at and kept.
  const auto fixtures = std::filesystem::path(PG_SOURCE_DIR) / "tests/scenes/thunderstorm/fixtures";
  for (size_t i : {size_t{0}, size_t{1}}) {
    auto want = readPng(fixtures / (std::string("strike_") + moments[i].name + ".png"));
    ASSERT_TRUE(want) << moments[i].name;
    ImageDiff d = compareImages(shots[i], *want);
    ASSERT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDiff, 24) << moments[i].name << " mean " << d.meanDiff;
    EXPECT_LT(d.meanDiff, 0.1) << moments[i].name;
  }
  // Dim leader, blinding stroke, dimmer, re-strike, fading, then the bare sky.
  EXPECT_LT(peak[0], peak[1]);
  EXPECT_GT(peak[1], 600);
  EXPECT_LT(peak[5], 3 * 30);
  EXPECT_GT(peak[3], peak[4]);
  EXPECT_EQ(display.content()->sublayers().size(), 1u);
  const Image gone = render();
  ImageDiff d = compareImages(gone, sky);
  EXPECT_EQ(d.maxDiff, 0);
}

// Averages 2 × 2 pixel blocks.
Image halved(const Image& img) {
  Image out;
  out.width = img.width / 2;
  out.height = img.height / 2;
  out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < out.width; x++)
      for (int c = 0; c < 4; c++) {
        int sum = 0;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++)
            sum += img.rgba[(size_t(2 * y + dy) * size_t(img.width) + size_t(2 * x + dx)) * 4 +
                            size_t(c)];
        out.rgba[(size_t(y) * size_t(out.width) + size_t(x)) * 4 + size_t(c)] =
            uint8_t((sum + 2) / 4);
      }
  return out;
}

TEST_F(LightningRenderTest, HighDensityScreenShowsTheSameBolt) {
  // One bolt at its return stroke on a 480 × 270 point screen, at 1 and 2 pixels
  // per point.
  Random r(99);
  const lightning::Bolt b = lightning::drawBolt(r, {480, 270});
  std::vector<Image> shots;
  for (double scale : {1.0, 2.0}) {
    VirtualRunLoop l{100};
    testing::TestSceneServices own{l};
    Display d(ScreenInfo{480, 270, scale, 0, "render"}, l);
    LightningScene scene(d, own, [] { return false; });
    scene.strike(b);
    l.advance(b.leader + 0.03);
    Compositor c(device);
    gpu::RenderTarget t(device, int(480 * scale), int(270 * scale));
    ASSERT_TRUE(t.ok());
    c.draw(*d.content(), scale, t, l.now());
    shots.push_back(t.readPixels());
    writePng(shots.back(), samplePath("scale_" + std::to_string(int(scale)) + ".png"));
  }
  ASSERT_EQ(shots[1].width, 960);
  const Image down = halved(shots[1]);
  ImageDiff d = compareImages(down, shots[0]);
  ASSERT_TRUE(d.sameSize);
  // Edges fall on other pixels, so single pixels differ; the picture does not.
  EXPECT_LT(d.meanDiff, 0.15) << "max " << d.maxDiff;
  EXPECT_GT(brightest(shots[1], 0, 540), 600);
}

}  // namespace
}  // namespace pg
