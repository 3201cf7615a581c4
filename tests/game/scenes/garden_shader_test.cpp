/*
 * Checks the mushroom and bamboo shaders, first as source text and compiled programs, then as
 * pictures. A picture test fills a garden or grove, makes a real scene from it, steps that scene
 * by hand and copies its state into uniforms that the harness renders off screen. It then alters
 * one thing and compares pixels. Garden changes reach a picture only through a scene step or a
 * direct pack call, so they have to come before it. The closing tests compare hand-written
 * uniforms with stored pictures, and a scene's own frame with the harness's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "game/bamboo_scene.h"
#include "game/garden_shaders.h"
#include "game/log_bed.h"
#include "game/mushroom_scene.h"
#include "game_scene_fixture.h"
#include "platform/gpu/testing/glsl_validator.h"
#include "platform/gpu/testing/surface_pixels.h"
#include "platform/image/image.h"
#include "shader_harness.h"

namespace pg {
namespace {

using testing::GameSceneTest;
using testing::picturePath;
using testing::ShaderHarness;
using testing::shaderOf;
using Shroom = Garden::Shroom;
using Culm = BambooGrove::Culm;

// The harness's pictures: 1280 x 720 points at the scenes' render scale of 0.6.
constexpr int kWidth = 768;
constexpr int kHeight = 432;

// What the scene would send with its next frame, fully faded in, for a display of
// `w` x `h` points.
ShaderUniforms uniformsOf(const ShaderScene& s, float w = 1280, float h = 720) {
  ShaderUniforms u{};
  u.frame = {w, h, float(s.time()), 1};
  // The scene's two values fill the last two components. In the mushroom scene they are the
  // spray's start time and the moisture.
  u.surface = {0, 0, s.sceneValues.x, s.sceneValues.y};
  u.record = s.sceneRecord;
  u.slots = s.eventSlots;
  return u;
}

// Pixel (x, y) of an image, y counted from the top.
const uint8_t* px(const Image& im, int x, int y) {
  // Four bytes per pixel, rows without padding: (2, 1) in a 768 wide image starts at byte (768 +
  // 2) * 4 = 3080. There is no bounds check, so callers keep x and y inside the image.
  return &im.rgba[(size_t(y) * size_t(im.width) + size_t(x)) * 4];
}

// The sum of three channels, 0 to 765; alpha is left out.
int brightness(const Image& im, int x, int y) {
  const uint8_t* p = px(im, x, y);
  return p[0] + p[1] + p[2];
}

// Largest channel difference within rows [y0, y1) and columns [x0, x1).
int maxDiffIn(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
  // An empty rectangle gives 0, which passes a check for equality and fails a check for
  // difference.
  int worst = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      for (int c = 0; c < 3; c++)
        worst = std::max(worst, std::abs(px(a, x, y)[c] - px(b, x, y)[c]));
  return worst;
}

// Where a scene point (x in 0...aspect, y from the bottom) lands in the picture.
struct Pixel {
  int x, y;
};
Pixel toPixel(float sx, float sy, const Image& im) {
  const float aspect = float(im.width) / float(im.height);
  // The flip turns y from the bottom into rows from the top, and the casts cut off fractions. (0.5
  // * 1.7778, 0.11) in a 768 x 432 picture becomes (384, 384), as 0.89 * 432 = 384.48. A y of 0
  // gives row 432, one past the last, so points at the very edge need clamping.
  return {int(sx / aspect * float(im.width)), int((1 - sy) * float(im.height))};
}

TEST(GardenShaders, PassTheReferenceCompilerAndTheDriver) {
  gpu::Device device;
  struct Case {
    const char* name;
    std::vector<EmbeddedFile> pieces;
  };
  for (const Case& c : {Case{"mushroom", mushroomShader()}, Case{"bamboo", bambooShader()}}) {
    ASSERT_EQ(c.pieces.size(), 2u);
    // The order matters beyond this test: the next one reads the mushroom shader's own text from
    // index 1.
    EXPECT_EQ(c.pieces[0].path, gardenShaderCommon().path) << "the shared piece comes first";
    const auto check =
        gpu::testing::validateGlsl(ShaderScene::fragmentPieces(c.pieces), gpu::Stage::fragment);
    EXPECT_TRUE(check.ok) << c.name << ": " << check.log;
    // Asserted only after the first validation, so the reference compiler still reports on the
    // mushroom shader when there is no GPU device.
    ASSERT_TRUE(device.ok());
    ShaderHarness harness(device, c.pieces, 16, 16);
    EXPECT_TRUE(harness.ok()) << c.name << ": " << harness.error();
  }
}

// The log bed's geometry exists twice, in C++ and as constants in the shader. This test reads the
// shader's arrays back from its text, so changing one copy alone fails here.
TEST(GardenShaders, TheMushroomShaderCarriesTheLogBedsNumbers) {
  const std::string text(mushroomShader()[1].text);
  struct Table {
    const char* name;
    const std::array<float, 5>& values;
  };
  for (const Table& t :
       {Table{"LBX", LogBed::bx}, Table{"LBY", LogBed::by}, Table{"LLEAN", LogBed::lean},
        Table{"LTY", LogBed::ty}, Table{"LRAD", LogBed::rad}}) {
    // The capture ends at the first closing bracket, so the shader has to list plain number
    // literals. Spaces are accepted only around the equals sign and inside the list; any other
    // layout is reported as missing.
    const std::regex line(std::string("const float ") + t.name +
                          R"(\[5\]\s*=\s*float\[5\]\(([^)]*)\);)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, line)) << t.name << " is not in the shader";
    std::stringstream list(m[1].str());
    std::vector<float> got;
    // stof skips the blank after a comma and throws on an item without a number.
    for (std::string item; std::getline(list, item, ',');) got.push_back(std::stof(item));
    ASSERT_EQ(got.size(), 5u) << t.name;
    // Compared exactly, with no tolerance, so both copies have to round to the same float.
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(got[i], t.values[i]) << t.name << "[" << i << "]";
  }
}

// ---- Pictures of the mushroom scene.

class MushroomPictures : public GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    activeNow = false;  // stepped by hand, drawn by the harness
  }
  // A 16:9 display, tiny so the scene's own first frame costs nothing.
  Display display{ScreenInfo{160, 90, 1, 0, "test"}, world.loop};
  // Built with the fixture object, before SetUp has checked the device, which is why each picture
  // test first asserts that the harness is ok.
  ShaderHarness harness{device, mushroomShader(), kWidth, kHeight};

  Image shot(ShaderScene& s, const std::string& name) {
    // The step packs the current garden into the scene's slots and moves the scene's clock on by
    // one frame. Tests that count seconds have to include it.
    s.step(1.0f / 15);
    Image im = harness.render(uniformsOf(s));
    EXPECT_TRUE(writePng(im, picturePath(name)));
    return im;
  }
};

// Every kind on its own log (ground kinds in front), each at four ages.
void fullGarden(Garden& g) {
  // One log kind per place, so the five log kinds are all in the picture.
  g.slots = {0, 1, 2, 3, 4};
  g.shrooms.clear();
  // Only age 1.0 is ripe for picking. Each log kind gets two such mushrooms and each ground kind
  // one, 5 * 2 + 2 = 12, the count the harvest test expects.
  const double ages[] = {0.15, 0.45, 0.75, 1.0};
  for (int64_t kind = 0; kind < 5; kind++) {
    for (int i = 0; i < 4; i++) {
      const float v = (i % 2 == 0 ? 0.75f : -0.8f);
      g.shrooms.push_back(Shroom{kind, kind, 0.2f + 0.2f * float(i), v, ages[i], 0.08f, 0.5f, 1});
    }
    g.shrooms.push_back(Shroom{kind, kind, 0.9f, 0.1f, 1.0, 0.07f, 0.5f, 1});  // on top
  }
  for (int i = 0; i < 4; i++) {
    // For the ground kinds u and v are small offsets beside the log: u runs -0.09, -0.005, 0.08,
    // 0.165 while v alternates, so the four ages stand side by side.
    g.shrooms.push_back(Shroom{1, 5, -0.09f + 0.085f * float(i), 0.06f + 0.02f * float(i % 2),
                               ages[i], 0.1f, 0.5f, 1});
    g.shrooms.push_back(Shroom{3, 6, -0.09f + 0.085f * float(i), 0.05f + 0.025f * float(i % 2),
                               ages[i], 0.11f, 0.5f, 1});
  }
}

TEST_F(MushroomPictures, FreshGarden) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  garden();  // the starter patch
  auto scene = mushroomScene(display);
  Image im = shot(shaderOf(scene), "mushroom_fresh.png");
  // Logs stand on the three middle places only.
  const Pixel log0 = toPixel(LogBed::bx[0] * 1.7778f + 0.1f, 0.45f, im);
  const Pixel log2 = toPixel(LogBed::bx[2] * 1.7778f + 0.1f, 0.45f, im);
  // Both points have the same height and the same offset from their place, one with a log and one
  // without. Only a difference is asked for, not which is brighter.
  EXPECT_NE(brightness(im, log0.x, log0.y), brightness(im, log2.x, log2.y));
}

TEST_F(MushroomPictures, FullGardenEveryKindAtSeveralAges) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  Garden& g = garden();
  fullGarden(g);
  g.moisture = 0.4;
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  Image full = shot(s, "mushroom_full.png");

  // The same garden without mushrooms differs around every mushroom.
  const auto kept = g.shrooms;
  // The copy above keeps the positions, which are still needed once the garden is empty.
  g.shrooms.clear();
  Image empty = shot(s, "mushroom_logs_only.png");
  for (const Shroom& m : kept) {
    const LogBed::Point p = m.at(1.7778f);
    const Pixel c = toPixel(p.x, p.y, full);
    const int r = 12;
    // The window is 24 pixels square and clamped to the picture, because the pixel access does not
    // check bounds and ground mushrooms stand near the lower edge.
    EXPECT_GT(maxDiffIn(full, empty, std::max(c.x - r, 0), std::max(c.y - r, 0),
                        std::min(c.x + r, kWidth), std::min(c.y + r, kHeight)),
              40)
        << "kind " << m.kind << " age " << m.age;
  }
}

TEST_F(MushroomPictures, AMissingLogHidesOnlyTheLog) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  Garden& g = garden();
  // -1 is a place without a log. The mushroom below still names place 2.
  g.slots = {0, 0, -1, 0, 0};
  g.shrooms = {Shroom{2, 0, 0.5f, 0.75f, 1.0, 0.09f, 0.5f, 1}};
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  Image noLog = shot(s, "mushroom_missing_log.png");
  g.slots[2] = 0;
  Image withLog = shot(s, "mushroom_with_log.png");
  // A point on the log away from the mushroom at (0.5, 0.75). Both pictures contain that mushroom,
  // so a difference here comes from the log.
  const LogBed::Point mid = LogBed::point(2, 0, 0.35f, -0.3f, 1.7778f);
  const Pixel c = toPixel(mid.x, mid.y, noLog);
  EXPECT_GT(maxDiffIn(noLog, withLog, c.x - 3, c.y - 3, c.x + 3, c.y + 3), 30) << "the log";
  g.shrooms.clear();
  // Taking the log away again leaves the mushroom as the one thing that differs from the first
  // picture.
  g.slots[2] = -1;
  Image neither = shot(s, "mushroom_no_log_no_mushroom.png");
  const LogBed::Point m = LogBed::point(2, 0, 0.5f, 0.75f, 1.7778f);
  const Pixel mc = toPixel(m.x, m.y, noLog);
  // The window reaches 14 rows up and 4 down, since the mushroom rises from its point and rows
  // count downwards.
  EXPECT_GT(maxDiffIn(noLog, neither, mc.x - 10, mc.y - 14, mc.x + 10, mc.y + 4), 40)
      << "its mushroom is still drawn";
}

TEST_F(MushroomPictures, MistedGardenWithTheSpray) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  Garden& g = garden();
  fullGarden(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  Image dry = shot(s, "mushroom_dry.png");
  g.mist();
  // This step notices the misting and starts the spray. The 14 that follow and the one inside
  // shot() add up to 15 steps of 1/15 s.
  s.step(1.0f / 15);
  for (int i = 0; i < 14; i++) s.step(1.0f / 15);  // one second into the spray
  Image misted = shot(s, "mushroom_misted.png");
  // Brighter along the spray, from the nozzle at the right towards the middle.
  const float aspect = 1.7778f;
  int brighter = 0;
  for (int i = 1; i <= 10; i++) {
    // f runs from 0.05 to 0.5, the half of the path nearest the nozzle. The last point lies at
    // 0.74 of the width and at height 0.65.
    const float f = 0.05f * float(i);
    const float x = 0.98f * aspect + f * (0.5f * aspect - 0.98f * aspect);
    const float y = 0.85f + f * (0.45f - 0.85f);
    const Pixel p = toPixel(x, y, dry);
    if (brightness(misted, p.x, p.y) > brightness(dry, p.x, p.y) + 6) brighter++;
  }
  // Two of the ten points may miss the margin of 6.
  EXPECT_GE(brighter, 8);
}

TEST_F(MushroomPictures, HarvestMidBasket) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  Garden& g = garden();
  fullGarden(g);
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  Image before = shot(s, "mushroom_before_harvest.png");
  ASSERT_EQ(g.harvest(), 12);
  // The first step starts the basket, so with the one in shot() the picture is taken 34 / 15 =
  // 2.27 s into it.
  for (int i = 0; i < 34; i++) s.step(1.0f / 15);  // 2.3 s: some landed, some falling
  EXPECT_EQ(s.sceneRecord.w, 1.0f);
  Image mid = shot(s, "mushroom_harvest.png");
  const Pixel c = toPixel(0.5f * 1.7778f, 0.11f, mid);
  EXPECT_GT(maxDiffIn(before, mid, c.x - 20, c.y - 20, c.x + 20, c.y + 20), 60) << "the basket";
}

TEST_F(MushroomPictures, SignboardWhenSwitchedOn) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  garden();
  auto off = mushroomScene(display, false);
  Image plain = shot(shaderOf(off), "mushroom_no_sign.png");
  Display other(ScreenInfo{160, 90, 1, 0, "other"}, world.loop);
  auto on = mushroomScene(other, true);
  Image board = shot(shaderOf(on), "mushroom_signboard.png");
  // Only the band at the top changes: the board hangs at 0.9 with ropes above it.
  const int below = int(0.2f * float(kHeight)) + 2;
  // 0.2 * 432 = 86.4 is cut to 86, plus 2 gives row 88. From there down the two scenes have to
  // match exactly, so both get the same garden and a single step each.
  EXPECT_EQ(maxDiffIn(plain, board, 0, below, kWidth, kHeight), 0);
  const Pixel centre = toPixel(0.5f * 1.7778f, 0.9f, board);
  EXPECT_GT(maxDiffIn(plain, board, centre.x - 5, centre.y - 5, centre.x + 5, centre.y + 5), 50);
}

// ---- Pictures of the bamboo scene.

class BambooPictures : public GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    activeNow = false;
  }
  Display display{ScreenInfo{160, 90, 1, 0, "test"}, world.loop};
  ShaderHarness harness{device, bambooShader(), kWidth, kHeight};

  Image shot(ShaderScene& s, const std::string& name) {
    s.step(1.0f / 15);
    Image im = harness.render(uniformsOf(s));
    EXPECT_TRUE(writePng(im, picturePath(name)));
    return im;
  }
};

// Every kind at every stage, spread over the depth.
std::vector<Culm> everyKindAndStage() {
  // 35 culms: each kind takes a strip 0.15 wide, and strips start 0.19 apart, so kinds do not mix.
  // Within a strip age, depth and seed rise together, z from 0.15 to 0.87.
  std::vector<Culm> culms;
  const double ages[] = {0.3, 1.0, 1.6, 2.2, 2.5, 2.8, 3.0};
  for (int64_t kind = 0; kind < 5; kind++) {
    for (int i = 0; i < 7; i++) {
      const float x = 0.04f + 0.19f * float(kind) + 0.025f * float(i);
      const float z = 0.15f + 0.12f * float(i);
      culms.push_back(Culm{x, z, ages[i], 0.1f + 0.12f * float(i), 1.0, kind});
    }
  }
  return culms;
}

TEST_F(BambooPictures, EveryKindAndStage) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  BambooGrove& g = grove();
  g.culms = everyKindAndStage();
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  // This name hides the fixture's grove() from here on, which is why g is fetched first.
  Image grove = shot(s, "bamboo_grove.png");
  const auto kept = g.culms;
  g.culms.clear();
  Image empty = shot(s, "bamboo_empty.png");
  for (const Culm& c : kept) {
    const float k = 0.3f + 0.7f * c.z;
    const Pixel p = toPixel(c.x * 1.7778f, 0.36f - 0.33f * c.z + 0.03f * k, grove);
    EXPECT_GT(maxDiffIn(grove, empty, p.x - 3, p.y - 3, p.x + 3, p.y + 3), 12)
        << "kind " << c.kind << " age " << c.age;
  }
}

TEST_F(BambooPictures, DigMidBasket) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  BambooGrove& g = grove();
  g.culms = everyKindAndStage();
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  Image before = shot(s, "bamboo_before_dig.png");
  ASSERT_GT(g.digShoots(), 0);
  // With the step in shot() the picture comes 30 steps, two seconds, after the dig.
  for (int i = 0; i < 29; i++) s.step(1.0f / 15);
  Image mid = shot(s, "bamboo_dig.png");
  const Pixel c = toPixel(0.5f * 1.7778f, 0.11f, mid);
  EXPECT_GT(maxDiffIn(before, mid, c.x - 20, c.y - 20, c.x + 20, c.y + 20), 60) << "the basket";
}

TEST_F(BambooPictures, FallingCulmsToppleAndFade) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  BambooGrove& g = grove();
  g.culms = {Culm{0.3f, 0.8f, 3.0, 0.3f, 1, 0}, Culm{0.7f, 0.7f, 3.0, 0.7f, 1, 1}};
  auto scene = bambooScene(display);
  ShaderScene& s = shaderOf(scene);
  Image standing = shot(s, "bamboo_before_felling.png");
  ASSERT_EQ(g.fell(), 2);
  for (int i = 0; i < 9; i++) s.step(1.0f / 15);
  // Steps move only the scene's clock, while a fall is timed by the loop's. The loop is moved by
  // the same 9 / 15 = 0.6 s, and the step in shot() then packs the new state.
  world.loop.advance(0.6);
  Image falling = shot(s, "bamboo_falling.png");
  // The seed-0.3 culm falls to the left, the seed-0.7 one to the right.
  ShaderUniforms u = uniformsOf(s);
  // A falling culm's slot has a negative z that sinks as the fall goes on. Checking it first
  // proves that slot 0 holds a felled culm before it is overwritten.
  ASSERT_LT(u.slots[0].z, -0.5f);
  // Well past the fade the felled culms leave no trace on the background.
  ShaderUniforms late = u;
  late.slots[0].z = -1.75f;
  late.slots[1].z = -2.5f;
  ShaderUniforms none = u;
  // Emptied slots draw nothing. Both variants copy the same uniforms, so time and everything else
  // agree and the pictures can be compared exactly.
  none.slots[0] = {};
  none.slots[1] = {};
  EXPECT_EQ(maxDiffIn(harness.render(late), harness.render(none), 0, 0, kWidth, kHeight), 0);
  EXPECT_GT(maxDiffIn(falling, standing, 0, 0, kWidth, kHeight), 80);
}

TEST_F(BambooPictures, SignboardWhenSwitchedOn) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  grove().culms = everyKindAndStage();
  auto on = bambooScene(display, true);
  Image board = shot(shaderOf(on), "bamboo_signboard.png");
  ShaderUniforms u = uniformsOf(shaderOf(on));
  // Clearing slot 66 takes the signboard away. Without a further step the time stays the same, so
  // the board is all that changes.
  u.slots[66] = {};
  Image plain = harness.render(u);
  const Pixel centre = toPixel(0.5f * 1.7778f, 0.9f, board);
  EXPECT_GT(maxDiffIn(plain, board, centre.x - 5, centre.y - 5, centre.x + 5, centre.y + 5), 50);
}

// ---- Fixed pictures, against fixtures made on Mesa's llvmpipe.

// Compares with tests/game/scenes/fixtures/<name>; PG_UPDATE_FIXTURES=1 writes it anew.
void expectFixture(const Image& im, const std::string& name) {
  const auto path = std::filesystem::path(PG_SOURCE_DIR) / "tests/game/scenes/fixtures" / name;
  EXPECT_TRUE(writePng(im, picturePath(name)));
  // Any value of the variable counts, even 0. The new file is then read back and compared like any
  // other.
  if (std::getenv("PG_UPDATE_FIXTURES") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(writePng(im, path));
  }
  const auto fixture = readPng(path);
  // An assertion here leaves only this helper, so the caller goes on to its next picture.
  ASSERT_TRUE(fixture) << "no fixture " << path;
  const ImageDiff diff = compareImages(im, *fixture);
  EXPECT_TRUE(diff.sameSize) << name;
  // Edges may round differently on another rasteriser; the picture may not.
  EXPECT_LE(diff.maxDiff, 48) << name;
  EXPECT_LT(diff.meanDiff, 0.5) << name;
}

TEST(GardenShaderFixtures, PicturesMatch) {
  gpu::Device device;
  ASSERT_TRUE(device.ok());
  testing::GameWorld w;
  Garden g(*w.defaults, w.loop, w.random);
  fullGarden(g);
  BambooGrove grove(*w.defaults, w.loop, w.random, g);
  grove.culms = everyKindAndStage();
  // The start is set relative to the loop's clock, and the packing below gets the same now, so the
  // culm is always 0.8 s into its fall.
  grove.falling = {{Culm{0.45f, 0.75f, 3.0, 0.8f, 1, 3}, w.loop.now() - 0.8}};

  ShaderUniforms u{};
  u.frame = {1280, 720, 12.5f, 1};
  u.surface = {0, 0, -100, 0.6f};
  // Start time, number of items, total before the harvest, and 1 for playing. The start is
  // measured against the frame time: 12.5 - 10.2 = 2.3.
  u.record = {10.2f, 9, 30, 1};  // 2.3 s into a basket of nine
  packMushroomSlots(g, 1280.0f / 720, true, u.slots);
  ShaderHarness mushrooms(device, mushroomShader(), 384, 216);
  ASSERT_TRUE(mushrooms.ok()) << mushrooms.error();
  expectFixture(mushrooms.render(u), "mushroom_fixture.png");

  u.surface = {0, 0, 0, 0};
  // Packs over the mushrooms' slots in the same uniforms. The record stays, so the bamboo shader
  // gets the basket at the same moment.
  packGroveSlots(grove, w.loop.now(), true, u.slots);
  ShaderHarness bamboo(device, bambooShader(), 384, 216);
  ASSERT_TRUE(bamboo.ok()) << bamboo.error();
  expectFixture(bamboo.render(u), "bamboo_fixture.png");
}

// ---- The scene's own frames are the harness's.

TEST_F(GameSceneTest, TheScenesDrawWhatTheHarnessDraws) {
  Display display{ScreenInfo{160, 100, 1, 0, "test"}, world.loop};
  garden();
  auto scene = mushroomScene(display);
  ShaderScene& s = shaderOf(scene);
  // Here the scene stays active and the loop's timer draws it: 25 frames are 1.67 s.
  for (int i = 0; i < 25; i++) frame();  // faded in
  ASSERT_EQ(s.opacity(), 1.0f);
  ASSERT_TRUE(s.canDraw());
  const PixelSize px = s.surface()->pixelSize(display.scale());
  // The same pixel size as the scene's surface, so the two pictures can be compared pixel by
  // pixel.
  ShaderHarness harness(device, mushroomShader(), px.width, px.height);
  ASSERT_TRUE(harness.ok());
  const Image own = testing::surfacePixels(device, *s.surface(), display.scale());
  // The scene's own uniforms rather than uniformsOf(), which assumes a 1280 x 720 display. No step
  // may come between the last frame and this, or the times would differ.
  const Image bare = harness.render(s.uniforms());
  const ImageDiff diff = compareImages(own, bare);
  EXPECT_TRUE(diff.sameSize);
  EXPECT_EQ(diff.maxDiff, 0);
}

}  // namespace
}  // namespace pg
