// The zoo's three pipelines on the GPU: they build, and each figure is drawn with
// its parts where they belong and in their colours. The pictures land in
// build/…/test-output/scenes/zoo for a person to look at.
#include <gtest/gtest.h>
#include <optional>

#include <cmath>
#include <filesystem>

#include "platform/gpu/testing/glsl_validator.h"
#include "platform/gpu/testing/smoothstep_edges.h"
#include "platform/gpu/testing/surface_pixels.h"
#include "scenes/zoo/zoo_frame.h"
#include "scenes/zoo/zoo_pipelines.h"
#include "scenes/zoo/zoo_scene.h"
#include "surface_frame_harness.h"
#include "testing/scene_services.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

using testing::SurfaceFrameHarness;

std::filesystem::path picturePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "scenes" / "zoo";
  std::filesystem::create_directories(dir);
  return dir / name;
}

struct Rgb {
  float r, g, b;
};

// The picture under a light backdrop, for looking at.
Image overBackdrop(const Image& im) {
  Image out = im;
  const int back[3] = {205, 217, 230};
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    const int a = im.rgba[i + 3];
    for (int c = 0; c < 3; c++)
      out.rgba[i + size_t(c)] = uint8_t(im.rgba[i + size_t(c)] + back[c] * (255 - a) / 255);
    out.rgba[i + 3] = 255;
  }
  return out;
}

const uint8_t* at(const Image& im, int x, int yUp) {
  const int row = im.height - 1 - yUp;
  return &im.rgba[(size_t(row) * size_t(im.width) + size_t(x)) * 4];
}

class ZooShaders : public ::testing::Test {
 protected:
  gpu::Device device;  // first: what is drawn with it goes before it
  static constexpr int kW = 960, kH = 520;
  static constexpr float kSize = 150;
  static constexpr float kFeet = 20;
  static constexpr float kColumns[3] = {160, 480, 800};

  void SetUp() override { ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 context"; }

  static Animal figure(ZooKind kind, int column, float state, float facing, float gait = 0,
                       float seed = 0) {
    Animal a;
    a.kind = kind;
    a.x = kColumns[column];
    a.y = kFeet;
    a.size = kSize;
    a.state = state;
    a.facing = facing;
    a.gait = gait;
    a.seed = seed;
    return a;
  }

  // Only the animals, on transparent black, at time 0.
  Image animals(const std::vector<Animal>& all) {
    const auto& pipes = zooPipelines();
    gpu::SurfaceFrame frame;
    frame.setUniforms(ZooUniforms{{float(kW), float(kH), 0, 1}, {float(kW), float(kH), 0, 0}});
    std::vector<AnimalInstance> records;
    for (const Animal& a : all) records.push_back(animalInstance(a, float(kH)));
    const uint32_t first = frame.addInstances(std::span<const AnimalInstance>(records));
    frame.drawQuads(pipes.animals, first, uint32_t(records.size()));
    return harness.render(frame);
  }

  // The colour at a point of a figure's own frame (g, in units of its size).
  static const uint8_t* part(const Image& im, const Animal& a, float gx, float gy) {
    return at(im, int(std::floor(a.x + gx * a.facing * a.size)),
              int(std::floor(a.y + gy * a.size)));
  }

  SurfaceFrameHarness harness{device, *zooPipelines().resources, kW, kH};
};

TEST_F(ZooShaders, PassTheReferenceCompilerAndTheDriver) {
  using gpu::Stage;
  struct Case {
    const char* name;
    std::vector<gpu::ShaderPiece> pieces;
    Stage stage;
  };
  const Case cases[] = {{"screen", zooScreenVertex(), Stage::vertex},
                        {"background", zooBackgroundFragment(), Stage::fragment},
                        {"fence", zooFenceFragment(), Stage::fragment},
                        {"animal vertex", zooAnimalVertex(), Stage::vertex},
                        {"animal", zooAnimalFragment(), Stage::fragment}};
  for (const Case& c : cases) {
    const auto check = gpu::testing::validateGlsl(c.pieces, c.stage);
    EXPECT_TRUE(check.ok) << c.name << ": " << check.log;
  }
  ASSERT_TRUE(harness.ok()) << harness.error();
  const auto& pipes = zooPipelines();
  const auto& list = pipes.resources->pipelines();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[size_t(pipes.background)].blend, gpu::Blend::none);
  EXPECT_EQ(list[size_t(pipes.fence)].blend, gpu::Blend::premultipliedOver);
  EXPECT_EQ(list[size_t(pipes.animals)].blend, gpu::Blend::premultipliedOver);
  EXPECT_EQ(list[size_t(pipes.animals)].instanceVec4s, 3);
  // The block every stage sees is the 32 bytes the scene writes.
  for (const auto& p : list) {
    gpu::Program program = gpu::Program::build(device, p.vertex, p.fragment);
    ASSERT_TRUE(program.valid()) << program.error();
    const GLuint block = program.uniformBlock("U");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(program.id(), block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(size, GLint(sizeof(ZooUniforms)));
  }
}

// Every smoothstep of the three stages, run over whole frames with every kind of
// animal in both poses and both directions, has its edges in rising order (GLSL
// leaves the other order undefined; one driver happening to mirror it is no promise).
TEST_F(ZooShaders, NoSmoothstepRunsWithItsEdgesReversed) {
  using gpu::testing::flagReversedSmoothstep;
  auto resources = std::make_shared<gpu::SurfaceResources>("zoo-edges");
  ZooPipelines flagged;
  flagged.background = resources->addPipeline(
      {zooScreenVertex(), flagReversedSmoothstep(zooBackgroundFragment()), gpu::Blend::none, 0});
  flagged.fence =
      resources->addPipeline({zooScreenVertex(), flagReversedSmoothstep(zooFenceFragment()),
                              gpu::Blend::premultipliedOver, 0});
  flagged.animals =
      resources->addPipeline({zooAnimalVertex(), flagReversedSmoothstep(zooAnimalFragment()),
                              gpu::Blend::premultipliedOver, kAnimalInstanceVec4s});
  flagged.resources = resources;

  constexpr int W = 1280, H = 800;
  SurfaceFrameHarness screen{device, *resources, W, H};
  ASSERT_TRUE(screen.ok()) << screen.error();
  std::vector<Animal> cast;
  for (int k = 0; k < kZooKindCount; k++)
    for (int pose = 0; pose < 4; pose++) {
      Animal a;
      a.kind = ZooKind(k);
      a.size = 60;
      a.x = 80 + 100 * float(k);
      a.y = 40 + 0.2f * H * float(pose);
      a.state = float(pose % 2);
      a.facing = pose < 2 ? 1.0f : -1.0f;
      a.gait = 0.7f * float(pose);
      a.seed = 0.25f * float(pose);
      cast.push_back(a);
    }
  ZooDrawList list;
  list.build(cast, float(H));
  for (float clock : {0.0f, 17.5f, 1234.0f}) {
    gpu::SurfaceFrame frame;
    encodeZooFrame(frame, ZooUniforms{{float(W), float(H), clock, 1}, {float(W), float(H), 0, 0}},
                   list, flagged);
    const Image im = screen.render(frame);
    long reversed = 0;
    for (size_t i = 3; i < im.rgba.size(); i += 4) reversed += im.rgba[i] != 0;
    if (reversed > 0) writePng(im, picturePath("reversed-edges.png"));
    EXPECT_EQ(reversed, 0) << "pixels at time " << clock << " (white in reversed-edges.png)";
  }
}

// One picture per kind: the pose at 0 and at 1 facing right, and the pose at 0
// facing left; a few points of each figure hold their part's colour.
TEST_F(ZooShaders, EachKindIsPaintedWithItsPartsAndColours) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  struct Sample {
    float gx, gy;
    Rgb colour;
    float tolerance = 0.04f;
  };
  struct Case {
    ZooKind kind;
    const char* name;
    std::vector<Sample> samples;  // on the first figure (pose 0, facing right)
    float gait = 0;
  };
  const float c15 = std::cos(0.15f), s15 = std::sin(0.15f);
  // Flamingo body frame: b = rot(g − (−0.05, 1.18), 0.15), so g = c + rot(b, −0.15).
  auto fb = [&](float bx, float by) {
    return std::pair{-0.05f + bx * c15 + by * s15, 1.18f - bx * s15 + by * c15};
  };
  const float c45 = std::cos(0.45f), s45 = std::sin(0.45f);
  auto kb = [&](float bx, float by) {
    return std::pair{0.06f + bx * c45 + by * s45, 0.78f - bx * s45 + by * c45};
  };
  const auto [fpx, fpy] = fb(0.22f, 0);
  const auto [fwx, fwy] = fb(-0.06f, 0.03f);
  const auto [kbx, kby] = kb(0.08f, -0.02f);
  const auto [kcx, kcy] = kb(-0.15f, 0.1f);
  const Case cases[] = {
      {ZooKind::giraffe, "giraffe", {{0.84f, 2.785f, {0.88f, 0.74f, 0.5f}}}},
      {ZooKind::elephant,
       "elephant",
       {{0.4056f, 1.06f, {0.62f, 0.55f, 0.56f}},
        {0.835f, 0.78f, {0.95f, 0.92f, 0.85f}},
        {-0.4f, 1.2f, {0.551f, 0.541f, 0.551f}, 0.04f}}},
      {ZooKind::zebra,
       "zebra",
       {{0.0f, 0.72f, {0.95f, 0.95f, 0.92f}}, {0.893f, 1.287f, {0.1f, 0.1f, 0.12f}}}},
      {ZooKind::lion, "lion", {{0.24f, 0.58f, {0.52f, 0.29f, 0.12f}}}},
      {ZooKind::penguin,
       "penguin",
       {{0.09f, 0.5f, {0.97f, 0.97f, 0.95f}},
        {-0.2f, 0.6f, {0.08f, 0.09f, 0.13f}, 0.06f},
        {-0.1f, 0.02f, {0.98f, 0.62f, 0.2f}}}},
      {ZooKind::flamingo,
       "flamingo",
       {{fpx, fpy, {0.97f, 0.55f, 0.62f}}, {fwx, fwy, {0.88f, 0.38f, 0.48f}}},
       1.57f},
      {ZooKind::panda,
       "panda",
       {{0.0f, 1.25f, {0.96f, 0.95f, 0.92f}},
        {-0.2f, 0.8f, {0.1f, 0.1f, 0.11f}},
        {-0.13f, 1.07f, {0.1f, 0.1f, 0.11f}}}},
      {ZooKind::kangaroo,
       "kangaroo",
       {{kbx, kby, {0.9f, 0.78f, 0.62f}}, {kcx, kcy, {0.75f, 0.52f, 0.33f}}}},
      {ZooKind::bird, "bird", {{0.0f, 0.5f, {0.25f, 0.25f, 0.3f}}}, 0.8f},
      {ZooKind::monkey,
       "monkey",
       {{0.12f, 0.86f, {0.92f, 0.55f, 0.5f}}, {-0.1f, 0.45f, {0.55f, 0.45f, 0.36f}}}},
      {ZooKind::redPanda,
       "red-panda",
       {{-0.1f, 0.5f, {0.76f, 0.341f, 0.146f}},
        {0.0f, 0.3f, {0.22f, 0.12f, 0.09f}},
        {0.6f, 0.51f, {0.97f, 0.94f, 0.88f}}}},
  };
  for (const Case& c : cases) {
    const std::vector<Animal> all = {figure(c.kind, 0, 0, 1, c.gait),
                                     figure(c.kind, 1, 1, 1, c.gait),
                                     figure(c.kind, 2, 0, -1, c.gait)};
    const Image im = animals(all);
    ASSERT_TRUE(writePng(overBackdrop(im), picturePath(std::string("kind-") + c.name + ".png")));
    for (const Sample& s : c.samples) {
      const uint8_t* p = part(im, all[0], s.gx, s.gy);
      EXPECT_NEAR(p[0] / 255.0, s.colour.r, s.tolerance) << c.name << " at " << s.gx << "," << s.gy;
      EXPECT_NEAR(p[1] / 255.0, s.colour.g, s.tolerance) << c.name << " at " << s.gx << "," << s.gy;
      EXPECT_NEAR(p[2] / 255.0, s.colour.b, s.tolerance) << c.name << " at " << s.gx << "," << s.gy;
      EXPECT_EQ(p[3], 255) << c.name;
    }
    // Facing left is the same figure mirrored about its feet point.
    long differ = 0, painted = 0;
    const int half = int(kColumns[1] - kColumns[0]) / 2;
    for (int y = 0; y < kH; y++)
      for (int dx = -half; dx < half; dx++) {
        const uint8_t* r = at(im, int(kColumns[0]) + dx, y);
        const uint8_t* l = at(im, int(kColumns[2]) - dx - 1, y);
        if (r[3] > 0) painted++;
        if (std::abs(r[3] - l[3]) > 48) differ++;
      }
    EXPECT_GT(painted, 500) << c.name;
    EXPECT_LT(differ, painted / 200 + 4) << c.name << ": the left-facing figure is not a mirror";
  }
}

TEST_F(ZooShaders, AMaleLionWearsAManeAndALionessDoesNot) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  const std::vector<Animal> all = {figure(ZooKind::lion, 0, 1, 1, 0, 0.2f),
                                   figure(ZooKind::lion, 1, 1, 1, 0, 0.8f)};
  const Image im = animals(all);
  ASSERT_TRUE(writePng(overBackdrop(im), picturePath("lion-male-female.png")));
  // Behind the head, where the mane is: dark brown on him, not on her.
  for (int i = 0; i < 2; i++) {
    const uint8_t* p = part(im, all[size_t(i)], 0.24f, 0.64f);
    const bool mane = p[3] == 255 && std::abs(p[0] - 133) < 12 && std::abs(p[1] - 74) < 12;
    EXPECT_EQ(mane, i == 0) << i;
  }
  // Eyes open (state 1) are round dots above the closed-eye line's place.
  const uint8_t* eye = part(im, all[0], 0.62f + 0.09f, 0.66f + 0.055f);
  EXPECT_LT(eye[0], 80);
}

TEST_F(ZooShaders, AGrazingZebraHasItsHeadDown) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  const std::vector<Animal> all = {figure(ZooKind::zebra, 0, 0, 1),
                                   figure(ZooKind::zebra, 1, 1, 1)};
  const Image im = animals(all);
  ASSERT_TRUE(writePng(overBackdrop(im), picturePath("zebra-grazing.png")));
  // The highest painted point ahead of the shoulders.
  auto top = [&](const Animal& a) {
    for (int y = kH - 1; y >= 0; y--)
      for (int x = int(a.x + 0.6f * a.size); x < int(a.x + a.size); x++)
        if (at(im, x, y)[3] > 128) return float(y - a.y) / a.size;
    return 0.0f;
  };
  const float up = top(all[0]), down = top(all[1]);
  EXPECT_GT(up, 1.3f);
  EXPECT_LT(down, up - 0.4f);
  // Grazing, the black muzzle points down ahead of the neck, not back under it:
  // a = −1, the head 0.3 along (cos(−1.55), sin(−1.55)) from the neck's end.
  const float nx = 0.4f + 0.4f * std::cos(-1.0f), ny = 1.0f + 0.4f * std::sin(-1.0f);
  const uint8_t* muzzle =
      part(im, all[1], nx + 0.3f * std::cos(-1.55f), ny + 0.3f * std::sin(-1.55f));
  EXPECT_LT(muzzle[0], 40);
  EXPECT_EQ(muzzle[3], 255);
}

TEST_F(ZooShaders, AStandingFlamingoShowsOneLegAWalkingOneTwo) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  const std::vector<Animal> all = {figure(ZooKind::flamingo, 0, 0, 1, 1.57f),
                                   figure(ZooKind::flamingo, 1, 1, 1, 1.57f)};
  const Image im = animals(all);
  auto legsAt = [&](const Animal& a, float gy) {
    int runs = 0;
    bool in = false;
    const int y = int(a.y + gy * a.size);
    for (int x = int(a.x - 0.4f * a.size); x < int(a.x + 0.4f * a.size); x++) {
      const bool opaque = at(im, x, y)[3] > 128;
      if (opaque && !in) runs++;
      in = opaque;
    }
    return runs;
  };
  EXPECT_EQ(legsAt(all[0], 0.2f), 1);
  EXPECT_EQ(legsAt(all[1], 0.2f), 2);
  // The tucked leg bends forward under the body.
  EXPECT_EQ(legsAt(all[0], 0.72f), 2);
}

TEST_F(ZooShaders, AHangingMonkeySwingsFromItsHand) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  const std::vector<Animal> all = {figure(ZooKind::monkey, 0, 1, 1, 0),
                                   figure(ZooKind::monkey, 1, 1, 1, 1.2f)};
  const Image im = animals(all);
  ASSERT_TRUE(writePng(overBackdrop(im), picturePath("monkey-swing.png")));
  // The hand stays on the branch; the feet swing to the side.
  for (const Animal& a : all) EXPECT_EQ(part(im, a, 0, 1.78f)[3], 255);
  auto lowest = [&](const Animal& a) {
    for (int y = 0; y < kH; y++)
      for (int x = int(a.x - 0.6f * a.size); x < int(a.x + 0.6f * a.size); x++)
        if (at(im, x, y)[3] > 128) return std::pair{x - int(a.x), y};
    return std::pair{0, 0};
  };
  EXPECT_GT(lowest(all[1]).first - lowest(all[0]).first, int(0.2f * kSize));
}

// The whole frame as the scene encodes it, with a savanna animal behind the rails
// and a penguin in front of them.
TEST_F(ZooShaders, TheFenceHidesWhatIsBehindItButNotWhatIsInFront) {
  ASSERT_TRUE(harness.ok()) << harness.error();
  constexpr int W = 1280, H = 800;
  SurfaceFrameHarness screen{device, *zooPipelines().resources, W, H};
  // Between two posts (every 0.07 H), away from the bamboo at the left.
  const float x = 0.07f * H * 10.5f;
  Animal elephant;
  elephant.kind = ZooKind::elephant;
  elephant.x = x, elephant.y = 0.2f * H, elephant.size = 120;
  Animal penguin = elephant;
  penguin.kind = ZooKind::penguin;
  penguin.x = x + 300, penguin.size = 200;
  penguin.x -= 0.09f * 200;  // its white front straddles the upper rail
  ZooDrawList list;
  gpu::SurfaceFrame frame;
  const ZooUniforms u{{float(W), float(H), 0, 1}, {float(W), float(H), 0, 0}};
  list.build(std::vector<Animal>{elephant, penguin}, float(H));
  encodeZooFrame(frame, u, list, zooPipelines());
  const Image im = screen.render(frame);
  ASSERT_TRUE(writePng(im, picturePath("fence-occlusion.png")));
  const int rail = int(0.346f * H), between = int(0.332f * H);
  const uint8_t* onRail = at(im, int(x), rail);
  EXPECT_GT(onRail[0] - onRail[2], 50) << "wood over the elephant";
  const uint8_t* body = at(im, int(x), between);
  EXPECT_LT(std::abs(body[0] - body[2]), 20) << "grey elephant between the rails";
  const uint8_t* front = at(im, int(x + 300), rail);
  EXPECT_GT(front[2], 220) << "the penguin's white front over the rail";
  EXPECT_LT(std::abs(front[0] - front[2]), 20);
}

// The panorama after a minute: sky above, savanna and lawn below, animals on both.
TEST_F(ZooShaders, APanoramaAfterAMinute) {
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random{8};
  {
    Display display{ScreenInfo{1280, 800, 1, 25, "test"}, loop};
    ZooScene scene(display, services.with(random), [] { return true; });
    loop.advance(60);
    SurfaceFrameHarness screen{device, *zooPipelines().resources, 1280, 800};
    ASSERT_TRUE(screen.ok()) << screen.error();
    const Image im = screen.render(scene.surface()->committedFrame());
    ASSERT_TRUE(writePng(im, picturePath("panorama-60s.png")));
    // Without the animals, for the difference.
    gpu::SurfaceFrame bare;
    bare.setUniforms(scene.uniforms());
    bare.drawFullScreen(zooPipelines().background);
    bare.drawFullScreen(zooPipelines().fence);
    const Image empty = screen.render(bare);
    const uint8_t* sky = at(im, 40, 780);
    EXPECT_GT(sky[2], sky[0]) << "blue at the top";
    const uint8_t* lawn = at(im, 400, 20);
    EXPECT_GT(lawn[1], lawn[0]);
    EXPECT_GT(lawn[1], lawn[2]);
    long behind = 0, inFront = 0;
    for (int y = 0; y < 800; y++)
      for (int xx = 0; xx < 1280; xx++) {
        const uint8_t *a = at(im, xx, y), *b = at(empty, xx, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 30) continue;
        (y > int(0.33f * 800) && y < int(0.6f * 800) ? behind : inFront)++;
      }
    EXPECT_GT(behind, 2000) << "animals on the savanna";
    EXPECT_GT(inFront, 2000) << "animals on the lawn";
  }
}

// The program's own drawing side runs the scene's frames as the bare harness does,
// and its compiler has nothing to say about the zoo's shaders.
TEST_F(ZooShaders, TheSurfaceRendererDrawsWhatTheHarnessDraws) {
  testing::LogCapture logs;
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
  Random random{4};
  {
    Display display{ScreenInfo{640, 400, 1, 25, "test"}, loop};
    ZooScene scene(display, services.with(random), [] { return true; });
    loop.advance(10);
    const Image drawn = testing::surfacePixels(device, *scene.surface(), display.scale());
    ASSERT_FALSE(drawn.empty());
    SurfaceFrameHarness bare{device, *zooPipelines().resources, 640, 400};
    const Image want = bare.render(scene.surface()->committedFrame());
    const ImageDiff d = compareImages(drawn, want);
    EXPECT_TRUE(d.sameSize);
    EXPECT_LE(d.maxDiff, 2);
  }
  for (const auto& line : logs.lines())
    EXPECT_EQ(line.find("zoo shader"), std::string::npos) << line;
}

}  // namespace
}  // namespace pg
