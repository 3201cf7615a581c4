#include "scenes/shader/aurora_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/compositor/compositor.h"
#include "platform/gpu/testing/glsl_validator.h"
#include "platform/gpu/testing/surface_pixels.h"
#include "platform/image/image.h"
#include "scenes/shader/shader_scene.h"
#include "shader_test_support.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile aurora;
}
namespace {
using testing::ShaderSceneTest;

TEST(ShaderSources, EveryStagePassesTheReferenceCompiler) {
  auto vertex = gpu::testing::validateGlsl(ShaderScene::vertexPieces(), gpu::Stage::vertex);
  EXPECT_TRUE(vertex.ok) << vertex.log;
  for (const EmbeddedFile* source : {&embedded::aurora}) {
    auto fragment =
        gpu::testing::validateGlsl(ShaderScene::fragmentPieces(*source), gpu::Stage::fragment);
    EXPECT_TRUE(fragment.ok) << source->path << "\n" << fragment.log;
  }
}

class AuroraTest : public ShaderSceneTest {
 protected:
  // The picture at `seconds` of scene time, fully faded in, 640 × 400 points.
  Image renderAt(double seconds) {
    ShaderScene& scene = make();
    loop.advance(1.6);  // 24 ticks: faded in
    EXPECT_EQ(scene.opacity(), 1.0f);
    scene.step(float(seconds - scene.clock()));
    scene.draw();
    return testing::surfacePixels(device, *scene.surface(), display.scale());
  }
  ShaderScene& make() {
    display.scene = makeAuroraScene(display, services, active());
    auto* scene = dynamic_cast<ShaderScene*>(display.scene.get());
    EXPECT_NE(scene, nullptr);
    return *scene;
  }
  ~AuroraTest() override { display.scene.reset(); }

  Display display{{640, 400, 1, 0, "test"}, loop};
};

TEST_F(AuroraTest, IsAFifteenFrameShaderSceneAtLowResolution) {
  testing::LogCapture logs;
  ShaderScene& scene = make();
  EXPECT_EQ(scene.name(), "aurora");
  EXPECT_EQ(scene.fps(), 15.0);
  EXPECT_EQ(scene.surface()->renderScale(), 0.45);
  EXPECT_TRUE(scene.canDraw()) << (logs.lines().empty() ? "" : logs.lines()[0]);
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_EQ(scene.surface()->pixelSize(display.scale()), (PixelSize{288, 180}));
  EXPECT_DOUBLE_EQ(scene.clock(), 60 * double(float(1.0 / 15)));
}

// Mean colour of the rows whose height above the bottom (0 … 1, y up) lies in
// [lo, hi), over columns [x0, x1).
struct Region {
  double r = 0, g = 0, b = 0;
  double luma() const { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
};
Region mean(const Image& im, double lo, double hi, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = im.width;
  Region m;
  int n = 0;
  for (int y = 0; y < im.height; y++) {
    double sy = 1 - (y + 0.5) / im.height;
    if (sy < lo || sy >= hi) continue;
    for (int x = x0; x < x1; x++) {
      const uint8_t* p = im.pixel(x, y);
      m.r += p[0];
      m.g += p[1];
      m.b += p[2];
      n++;
    }
  }
  if (n > 0) m.r /= n, m.g /= n, m.b /= n;
  return m;
}
// Share of pixels in the band that are clearly green.
double greenShare(const Image& im, double lo, double hi) {
  int green = 0, n = 0;
  for (int y = 0; y < im.height; y++) {
    double sy = 1 - (y + 0.5) / im.height;
    if (sy < lo || sy >= hi) continue;
    for (int x = 0; x < im.width; x++, n++) {
      const uint8_t* p = im.pixel(x, y);
      if (p[1] > p[0] + 12 && p[1] > p[2]) green++;
    }
  }
  return n ? double(green) / n : 0;
}
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); i++) ma += a[i], mb += b[i];
  ma /= double(a.size()), mb /= double(b.size());
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

TEST_F(AuroraTest, PictureAtTwentySeconds) {
  Image image = renderAt(20);
  ASSERT_EQ(image.width, 288);
  ASSERT_TRUE(writePng(image, testing::samplePath("aurora-20s.png")));

  // Above every mountain (they reach 0.385 at most): green curtains over much of the sky.
  EXPECT_GT(greenShare(image, 0.4, 1.0), 0.25);
  // Just above the far shore everything is forest or the hazy foot of a mountain:
  // a dark band, far darker than the sky.
  Region sky = mean(image, 0.45, 0.95);
  Region shoreBand = mean(image, 0.2, 0.215);
  EXPECT_LT(shoreBand.luma(), sky.luma() / 5) << shoreBand.luma() << " vs " << sky.luma();
  EXPECT_EQ(greenShare(image, 0.2, 0.215), 0.0);
  // The lake mirrors the sky: green where the sky is, column by column, and the
  // mirrored forest makes a dark strip along the far shore.
  Region lake = mean(image, 0.06, 0.17);
  EXPECT_GT(greenShare(image, 0.06, 0.17), 0.3);
  EXPECT_LT(lake.luma(), sky.luma());
  std::vector<double> skyColumns, lakeColumns;
  for (int x = 0; x < image.width; x += 8) {
    skyColumns.push_back(mean(image, 0.3, 0.5, x, x + 8).g);
    lakeColumns.push_back(mean(image, 0.08, 0.15, x, x + 8).g);
  }
  EXPECT_GT(correlation(skyColumns, lakeColumns), 0.8);
  Region mirroredForest = mean(image, 0.185, 0.2);
  EXPECT_LT(mirroredForest.luma(), lake.luma() / 5);
  // Snow on the near shore, lighter than the mirrored forest, grey-blue, not green.
  Region snow = mean(image, 0.0, 0.02);
  EXPECT_GT(snow.luma(), 3 * mirroredForest.luma());
  EXPECT_LT(std::fabs(snow.g - snow.b), 10);

  // Against the picture looked at and kept: llvmpipe may round a hash the other way
  // here and there (a star comes or goes), so a few pixels may differ a lot.
  auto fixture =
      readPng(std::filesystem::path(PG_SOURCE_DIR) / "tests/scenes/shader/fixtures/aurora-20s.png");
  ASSERT_TRUE(fixture);
  ImageDiff diff = compareImages(image, *fixture);
  ASSERT_TRUE(diff.sameSize);
  EXPECT_LT(diff.meanDiff, 1.0) << "max " << diff.maxDiff;
  int off = 0;
  for (size_t i = 0; i < image.rgba.size(); i++)
    off += std::abs(image.rgba[i] - fixture->rgba[i]) > 16;
  EXPECT_LT(off, int(image.rgba.size() / 100));
}

TEST_F(AuroraTest, CompositedOntoTheDisplayTheRightWayUp) {
  Image own = renderAt(20);
  Compositor compositor(device);
  ASSERT_TRUE(compositor.ok());
  gpu::RenderTarget screen(device, 640, 400);
  ASSERT_TRUE(screen.ok());
  compositor.draw(*display.content(), display.scale(), screen, loop.now());
  Image shot = screen.readPixels();
  ASSERT_TRUE(writePng(shot, testing::samplePath("aurora-20s-composited.png")));
  // The surface stretched over the whole screen: the same sky on top, the same
  // lake below (a picture upside down would swap them).
  for (auto [lo, hi] : {std::pair{0.45, 0.95}, {0.2, 0.215}, {0.06, 0.17}, {0.0, 0.02}}) {
    EXPECT_NEAR(mean(shot, lo, hi).luma(), mean(own, lo, hi).luma(), 3) << lo << "…" << hi;
    EXPECT_NEAR(mean(shot, lo, hi).g, mean(own, lo, hi).g, 3) << lo << "…" << hi;
  }
}

TEST_F(AuroraTest, FirstFrameIsBlackButForTheDither) {
  ShaderScene& scene = make();
  Image image = testing::surfacePixels(device, *scene.surface(), display.scale());
  int worst = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4)
    worst = std::max({worst, int(image.rgba[i]), int(image.rgba[i + 1]), int(image.rgba[i + 2])});
  EXPECT_LE(worst, 1);
  EXPECT_EQ(image.rgba[3], 255);
}

TEST_F(AuroraTest, TimeMovesTheCurtainsButNotTheLandscape) {
  Image a = renderAt(20);
  display.scene.reset();
  display.clear();
  Image b = renderAt(21);
  // The sky changes; the forest band stays put.
  double skyChange = 0, forestChange = 0;
  int skyN = 0, forestN = 0;
  for (int y = 0; y < a.height; y++) {
    double sy = 1 - (y + 0.5) / a.height;
    for (int x = 0; x < a.width; x++) {
      double d = std::abs(a.pixel(x, y)[1] - b.pixel(x, y)[1]);
      if (sy > 0.45) skyChange += d, skyN++;
      if (sy > 0.2 && sy < 0.21) forestChange += d, forestN++;
    }
  }
  EXPECT_GT(skyChange / skyN, 2.0);
  EXPECT_LT(forestChange / forestN, 1.0);
}

}  // namespace
}  // namespace pg
