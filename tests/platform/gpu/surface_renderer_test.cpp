#include "platform/gpu/surface_renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gpu_test_util.h"
#include "testing/temp_dir.h"

namespace pg::gpu {
namespace {

// One instanced quad per record: centre x, y and half size in clip space, then a
// premultiplied colour.
const ShaderPiece kQuadVs{"quad.vs", R"(
layout(location = 0) in vec4 iPlace;
layout(location = 1) in vec4 iColour;
layout(std140) uniform U { vec4 tint; };
out vec4 vColour;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 2.0 - 1.0;
  gl_Position = vec4(iPlace.xy + corner * iPlace.z, 0.0, 1.0);
  vColour = iColour * tint;
}
)"};
const ShaderPiece kQuadFs{"quad.fs", R"(
in vec4 vColour;
out vec4 fragColour;
void main() { fragColour = vColour; }
)"};
const ShaderPiece kFullVs{"full.vs", R"(
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)"};
const ShaderPiece kFullFs{"full.fs", R"(
layout(std140) uniform U { vec4 tint; };
out vec4 fragColour;
void main() { fragColour = tint; }
)"};

// Laid out as block U in the shaders: one vec4, 16 bytes.
struct Tint {
  float rgba[4];
};
// One instance record, matching attributes 0 and 1 of kQuadVs as two vec4s. The shader reads
// centre and half size from the first three floats of place.
struct Quad {
  float place[4];
  float colour[4];
};
// The records are handed over as raw bytes, so padding between the members would shift the
// attributes of every later record.
static_assert(sizeof(Quad) == 32);

class SurfaceRendererTest : public GpuTest {
 protected:
  std::array<int, 4> pixel(const Image& img, int x, int y) {  // y from the top
    const uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  SurfaceRenderer renderer{device};
};

TEST_F(SurfaceRendererTest, BackgroundThenInstancedQuadsFromFrameAndStaticBytesWithBlending) {
  auto res = std::make_shared<SurfaceResources>("test");
  const int full = res->addPipeline({{kFullVs}, {kFullFs}, Blend::none, 0});
  // The final argument is the number of vec4 attributes per instance, 2 for a Quad; the
  // full-screen pipeline reads none and passes 0.
  const int quads = res->addPipeline({{kQuadVs}, {kQuadFs}, Blend::premultipliedOver, 2});
  // Left half: a static red quad; right half: two frame quads, the second a
  // half-transparent white over a blue one.
  const std::vector<Quad> fixed{{{-0.5f, 0, 0.5f, 0}, {1, 0, 0, 1}}};
  // Centre -0.5 with half size 0.5 spans clip x from -1 to 0 and y from -0.5 to 0.5. On the 40 by
  // 20 surface that is columns 0 to 19 and rows 5 to 14, so pixel (1, 1) still shows the
  // background.
  const int buffer = res->addStaticBuffer(std::span<const Quad>(fixed));
  SurfaceFrame f;
  f.setUniforms(Tint{{0, 0.2f, 0, 1}});
  f.drawFullScreen(full);
  f.drawQuadsFromBuffer(quads, buffer, 1);
  const std::vector<Quad> moving{{{0.5f, 0, 0.5f, 0}, {0, 0, 1, 1}},
                                 {{0.5f, 0, 0.25f, 0}, {0.5f, 0.5f, 0.5f, 0.5f}}};
  // addInstances() returns where the records begin in the frame's data, and the draw needs that
  // start. The blue quad comes first in the list so that the white one blends over it.
  f.drawQuads(quads, f.addInstances(std::span<const Quad>(moving)), 2);
  // The fields are surface key, version, resources, frame, width and height. A result of 0 means
  // there is nothing to show.
  ASSERT_NE(renderer.render({1, 1, res.get(), &f, 40, 20}), 0u);
  const Image img = renderer.readPixels(1);
  ASSERT_EQ(img.width, 40);
  // The uniform tint multiplies every quad's colour, so green stays 0 inside them.
  EXPECT_EQ(pixel(img, 1, 1), (std::array<int, 4>{0, 51, 0, 255})) << "background";
  EXPECT_EQ(pixel(img, 10, 10), (std::array<int, 4>{0, 0, 0, 255})) << "red × tint";
  EXPECT_EQ(pixel(img, 21, 10), (std::array<int, 4>{0, 0, 0, 255})) << "blue × tint";
  // Centre of the right half: white at half coverage over blue, both tinted.
  auto c = pixel(img, 30, 10);
  // White's green is 0.5 * 0.2 = 0.1, and the tinted blue below adds none, so the byte is about
  // 25.5. Alpha is 0.5 + 1 * (1 - 0.5) = 1.
  EXPECT_NEAR(c[1], 26, 1);
  EXPECT_EQ(c[3], 255);
}

TEST_F(SurfaceRendererTest, SameVersionIsNotRunAgainAndSharedSourcesBuildOneProgram) {
  auto a = std::make_shared<SurfaceResources>("a");
  auto b = std::make_shared<SurfaceResources>("b");
  a->addPipeline({{kFullVs}, {kFullFs}, Blend::none, 0});
  b->addPipeline({{kFullVs}, {kFullFs}, Blend::none, 0});
  SurfaceFrame f;
  f.setUniforms(Tint{{1, 0, 0, 1}});
  // Pipelines are numbered from 0 within each SurfaceResources, so this one frame can be drawn
  // with either a or b.
  f.drawFullScreen(0);
  renderer.render({1, 1, a.get(), &f, 4, 4});
  renderer.render({2, 1, b.get(), &f, 4, 4});
  EXPECT_EQ(renderer.programsBuilt(), 1) << "one program for two displays";
  // The same version keeps the picture even when the frame now says otherwise.
  f.setUniforms(Tint{{0, 0, 1, 1}});
  renderer.render({1, 1, a.get(), &f, 4, 4});
  EXPECT_EQ(pixel(renderer.readPixels(1), 0, 0)[0], 255);
  // The raised version makes the renderer run the changed frame, and the surface turns from red to
  // blue.
  renderer.render({1, 2, a.get(), &f, 4, 4});
  EXPECT_EQ(pixel(renderer.readPixels(1), 0, 0)[2], 255);
}

TEST_F(SurfaceRendererTest, BadPipelinesAreLoggedOnceAndSkippedWhileTheOthersDraw) {
  pg::testing::LogCapture logs;
  auto res = std::make_shared<SurfaceResources>("broken scene");
  const int bad =
      res->addPipeline({{kFullVs}, {{"bad.fs", "void main() { nothing; }\n"}}, Blend::none, 0});
  const int good = res->addPipeline({{kFullVs}, {kFullFs}, Blend::none, 0});
  // 99 attributes per record is more than the renderer accepts, so this pipeline fails although
  // its shaders are good.
  const int tooWide = res->addPipeline({{kQuadVs}, {kQuadFs}, Blend::none, 99});
  SurfaceFrame f;
  f.setUniforms(Tint{{0, 1, 0, 1}});
  // The good draw comes first, so a bad one that still painted would cover its green.
  f.drawFullScreen(good);
  f.drawFullScreen(bad);
  f.drawQuads(tooWide, 0, 1);
  f.drawFullScreen(7);  // no such pipeline
  for (uint64_t version = 1; version <= 3; version++)
    renderer.render({1, version, res.get(), &f, 4, 4});
  // Three versions force three runs, yet each of the two bad pipelines logs once. The unknown
  // index 7 adds no line.
  ASSERT_EQ(logs.lines().size(), 2u);
  EXPECT_EQ(logs.lines()[0].rfind("broken scene shader: ", 0), 0u) << logs.lines()[0];
  EXPECT_NE(logs.lines()[0].find("bad.fs:1"), std::string::npos) << logs.lines()[0];
  EXPECT_EQ(logs.lines()[1].rfind("broken scene shader: ", 0), 0u) << logs.lines()[1];
  EXPECT_EQ(pixel(renderer.readPixels(1), 2, 2), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST_F(SurfaceRendererTest, DrawsNeverReadPastTheRecordsGiven) {
  auto res = std::make_shared<SurfaceResources>("test");
  const int quads = res->addPipeline({{kQuadVs}, {kQuadFs}, Blend::none, 2});
  const std::vector<Quad> one{{{0, 0, 1, 0}, {1, 1, 1, 1}}};
  const int buffer = res->addStaticBuffer(std::span<const Quad>(one));
  SurfaceFrame f;
  f.setUniforms(Tint{{1, 1, 1, 1}});
  // The buffer holds one record. It must still be drawn, since the white pixel checked below can
  // come from no other draw here.
  f.drawQuadsFromBuffer(quads, buffer, 1000);  // asks for more than there are
  // No instances were added to this frame, so any start lies beyond its data.
  f.drawQuads(quads, 4096, 3);                 // starts past the end
  f.drawQuadsFromBuffer(quads, 5, 1);          // no such buffer
  ASSERT_NE(renderer.render({1, 1, res.get(), &f, 8, 8}), 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // The quad has centre 0 and half size 1, so it fills the surface and the middle pixel must be
  // white.
  EXPECT_EQ(pixel(renderer.readPixels(1), 4, 4), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(SurfaceRendererTest, NothingToShowWithoutResourcesOrPixels) {
  SurfaceFrame f;
  auto res = std::make_shared<SurfaceResources>("test");
  EXPECT_EQ(renderer.render({1, 1, nullptr, &f, 4, 4}), 0u);
  EXPECT_EQ(renderer.render({1, 1, res.get(), &f, 0, 4}), 0u);
  // Both refused calls used key 1, so no picture may exist under it.
  EXPECT_TRUE(renderer.readPixels(1).rgba.empty());
  // An empty frame is a cleared, transparent surface.
  EXPECT_NE(renderer.render({2, 1, res.get(), &f, 4, 4}), 0u);
  EXPECT_EQ(pixel(renderer.readPixels(2), 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

// Each window ages only what it drew: one drawing once keeps its surface's texture
// however many frames another draws meanwhile, and lets it go after frames of its
// own without it.
TEST_F(SurfaceRendererTest, ASlowWindowsTexturesOutliveAFastWindowsFrames) {
  auto slowScene = std::make_shared<SurfaceResources>("slow");
  auto fastScene = std::make_shared<SurfaceResources>("fast");
  slowScene->addPipeline({{kFullVs}, {kFullFs}, Blend::none, 0});
  fastScene->addPipeline({{kFullVs}, {kFullFs}, Blend::none, 0});
  SurfaceFrame red, blue;
  red.setUniforms(Tint{{1, 0, 0, 1}});
  red.drawFullScreen(0);
  blue.setUniforms(Tint{{0, 0, 1, 1}});
  blue.drawFullScreen(0);
  const auto slow = renderer.addClient(), fast = renderer.addClient();
  ASSERT_NE(renderer.render({1, 1, slowScene.get(), &red, 4, 4, slow}), 0u);
  for (uint64_t frame = 1; frame <= 60; frame++) {
    renderer.render({2, frame, fastScene.get(), &blue, 4, 4, fast});
    renderer.collectUnused(fast);
  }
  // The same version shows the kept texture; a forgotten one would run the
  // frame again and turn blue.
  renderer.render({1, 1, slowScene.get(), &blue, 4, 4, slow});
  EXPECT_EQ(pixel(renderer.readPixels(1), 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
  for (int frame = 0; frame < 9; frame++) renderer.collectUnused(slow);
  EXPECT_TRUE(renderer.readPixels(1).rgba.empty()) << "nine frames of its own without it";
  EXPECT_FALSE(renderer.readPixels(2).rgba.empty());
  renderer.removeClient(fast);
  EXPECT_TRUE(renderer.readPixels(2).rgba.empty()) << "a window gone takes its textures";
}

}  // namespace
}  // namespace pg::gpu
