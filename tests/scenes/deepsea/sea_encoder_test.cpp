/*
 * Checks, without a GPU draw, how the deep sea's world state becomes bytes and draw calls.
 * Creatures are packed into fixed records, sorted by distance and copied into a surface frame
 * behind the water and snow draws. The encoder keeps its own instance list between calls, so both
 * that list and the frame are inspected. The remaining tests cover the uniform block, the seeded
 * snow buffer, and the pipelines' blending, instance layout and shader sources. Expected values
 * are written out as floats or byte counts, so a reordered or resized struct field fails here.
 */
#include "scenes/deepsea/sea_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/embed/embedded_file.h"
#include "platform/gpu/testing/glsl_validator.h"
#include "scenes/deepsea/sea_life.h"

namespace pg::deepsea {
namespace {

// Everything but distance and x is fixed, so distance alone can drive the sort and x serves as a
// name tag in the result.
Creature at(float distance, float x) {
  Creature c;
  c.kind = 1;
  c.distance = distance;
  c.x = x;
  c.y = 20;
  c.size = 15;
  c.age = 10;
  return c;
}

// The record is copied into plain floats to compare positions in memory instead of field names.
// Slot 5 holds the computed alpha, not a stored field: distance 0.35 at age 10 of 90 gives exactly
// 1. Slot 11 is zero and fills the third vec4.
TEST(SeaEncoder, InstanceBytesFollowTheRecordLayout) {
  Creature c;
  c.x = 100;
  c.y = 200;
  c.size = 30;
  c.kind = 8;
  c.phase = 0.25f;
  c.distance = 0.35f;
  c.age = 10;
  c.life = 90;
  c.rot = 0.5f;
  c.facing = -1;
  c.r = 0.3f;
  c.g = 0.65f;
  c.b = 1.0f;
  const CreatureInstance rec = SeaEncoder::instance(c);
  float f[12];
  static_assert(sizeof f == sizeof rec);
  std::memcpy(f, &rec, sizeof f);
  const float want[12] = {100, 200, 30, 8, 0.25f, SeaLife::alpha(c), 0.5f, -1, 0.3f, 0.65f, 1, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(f[i], want[i]) << i;
  EXPECT_EQ(SeaLife::alpha(c), 1.0f);
}

// The nearest creatures must come last because they are blended over the farther ones. Here 1.0 (x
// 6) leads, then both 0.9s (2, 5), both 0.5s (1, 3) and 0.35 (4). An unstable sort could swap
// equals from frame to frame and make overlaps flicker.
TEST(SeaEncoder, DrawsWaterThenSnowThenCreaturesFarToNear) {
  Random random{1};
  const SeaResources res = makeSeaResources(random);
  SeaEncoder encoder;
  gpu::SurfaceFrame frame;
  // Equal distances keep list order (x tells them apart).
  const std::vector<Creature> cs = {at(0.5f, 1),  at(0.9f, 2), at(0.5f, 3),
                                    at(0.35f, 4), at(0.9f, 5), at(1.0f, 6)};
  const SeaUniforms u = makeUniforms({1280, 800, 1280, 800, 12, -0.5, 0.25, 1});
  encoder.encode(frame, res, u, cs);

  const auto draws = frame.draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].pipeline, res.background);
  EXPECT_EQ(draws[0].primitive, gpu::SurfaceFrame::Primitive::fullScreenTriangle);
  EXPECT_EQ(draws[1].pipeline, res.snow);
  EXPECT_EQ(draws[1].source, gpu::SurfaceFrame::Source::staticBuffer);
  EXPECT_EQ(draws[1].staticBuffer, res.snowBuffer);
  EXPECT_EQ(draws[1].instances, kSnowCount);
  EXPECT_EQ(draws[2].pipeline, res.creatures);
  EXPECT_EQ(draws[2].source, gpu::SurfaceFrame::Source::frameInstances);
  EXPECT_EQ(draws[2].instances, cs.size());
  // 48 bytes is 12 floats, both for each creature record and for the whole uniform block.
  ASSERT_EQ(frame.instances().size(), cs.size() * 48);
  EXPECT_EQ(frame.uniforms().size(), 48u);

  std::vector<float> order;
  for (const CreatureInstance& r : encoder.instances()) order.push_back(r.x);
  EXPECT_EQ(order, (std::vector<float>{6, 2, 5, 1, 3, 4}));
  // The frame carries the same bytes.
  EXPECT_EQ(std::memcmp(frame.instances().data() + draws[2].firstByte, encoder.instances().data(),
                        cs.size() * 48),
            0);
}

// The first encode leaves a creature in the encoder, and clear() resets only the frame. The second
// encode must therefore empty the encoder's own list, or the old creature would still be in it.
TEST(SeaEncoder, NoCreaturesMeansNoCreatureDraw) {
  Random random{1};
  const SeaResources res = makeSeaResources(random);
  SeaEncoder encoder;
  gpu::SurfaceFrame frame;
  encoder.encode(frame, res, makeUniforms({}), std::vector<Creature>{at(1, 1)});
  frame.clear();
  encoder.encode(frame, res, makeUniforms({}), {});
  EXPECT_EQ(frame.draws().size(), 2u);
  EXPECT_TRUE(encoder.instances().empty());
}

// Time 3612.5 wraps to 12.5. The camera fraction is taken downwards, so −2.25 gives 0.75 and not
// −0.25; 7.75 gives 0.75 as well.
TEST(SeaEncoder, UniformsWrapTimeHourlyAndTakeOnlyTheCameraFractions) {
  const SeaUniforms u = makeUniforms({1440, 900, 2880, 1800, 3600 + 12.5, -2.25, 7.75, 0.5f});
  const float want[12] = {1440, 900, 12.5f, 0.025f, 0.75f, 0.75f, 0.5f, 1, 2880, 1800, 0, 0};
  float f[12];
  std::memcpy(f, &u, sizeof f);
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(f[i], want[i]) << i;
}

// Two generators with one seed must yield the same bytes, which pins the buffer to makeSnowField's
// output. Each of the 2200 flakes is four floats, hence 16 bytes.
TEST(SeaResources, SnowFieldIsMadeOnceFromTheGenerator) {
  Random a{42}, b{42};
  const SeaResources res = makeSeaResources(a);
  ASSERT_EQ(res.gpu->staticBuffers().size(), 1u);
  const auto& bytes = res.gpu->staticBuffers()[size_t(res.snowBuffer)];
  ASSERT_EQ(bytes.size(), 2200u * 16);
  const std::vector<SnowFlake> again = makeSnowField(b);
  EXPECT_EQ(std::memcmp(bytes.data(), again.data(), bytes.size()), 0);
  for (const SnowFlake& f : again)
    for (float v : {f.x, f.y, f.z, f.w}) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
  EXPECT_EQ(res.gpu->logName(), "deep sea");
}

// The vec4 counts must match the record sizes: one for a 16-byte flake, three for a 48-byte
// creature. The water takes no instances and overwrites what is there; the other two blend over
// it.
TEST(SeaResources, PipelinesBlendAndFeedAsDrawn) {
  Random random{1};
  const SeaResources res = makeSeaResources(random);
  const auto& p = res.gpu->pipelines();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[size_t(res.background)].blend, gpu::Blend::none);
  EXPECT_EQ(p[size_t(res.background)].instanceVec4s, 0);
  EXPECT_EQ(p[size_t(res.snow)].blend, gpu::Blend::premultipliedOver);
  EXPECT_EQ(p[size_t(res.snow)].instanceVec4s, 1);
  EXPECT_EQ(p[size_t(res.creatures)].blend, gpu::Blend::premultipliedOver);
  EXPECT_EQ(p[size_t(res.creatures)].instanceVec4s, 3);
}

// Every stage passes the reference compiler, not only this machine's driver.
TEST(SeaResources, ShadersPassTheReferenceCompiler) {
  Random random{1};
  const SeaResources res = makeSeaResources(random);
  // A stage is a list of source pieces, and the last piece's name labels a failure.
  for (const gpu::PipelineDesc& p : res.gpu->pipelines()) {
    auto v = gpu::testing::validateGlsl(p.vertex, gpu::Stage::vertex);
    EXPECT_TRUE(v.ok) << p.vertex.back().name << "\n" << v.log;
    auto f = gpu::testing::validateGlsl(p.fragment, gpu::Stage::fragment);
    EXPECT_TRUE(f.ok) << p.fragment.back().name << "\n" << f.log;
  }
}

}  // namespace
}  // namespace pg::deepsea
