/*
 * Checks the star and sky pipelines without drawing: their shaders go through a GLSL validator,
 * and the data fed to them is compared on the CPU. Catalogue stars become instance records through
 * starRecords, and makeStarResources puts those records in a static buffer. The camera and frame
 * values travel separately, as a uniform block.
 */
#include "scenes/stars/star_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/gpu/testing/glsl_validator.h"
#include "scenes/stars/sky_backdrop.h"

namespace pg::sky {
namespace {

TEST(StarPipelineTest, BothStagesOfBothPipelinesCompile) {
  for (const gpu::PipelineDesc& d : {starPipelineDesc(), skyPipelineDesc()}) {
    const auto vertex = gpu::testing::validateGlsl(d.vertex, gpu::Stage::vertex);
    EXPECT_TRUE(vertex.ok) << vertex.log;
    const auto fragment = gpu::testing::validateGlsl(d.fragment, gpu::Stage::fragment);
    EXPECT_TRUE(fragment.ok) << fragment.log;
  }
  EXPECT_EQ(starPipelineDesc().blend, gpu::Blend::premultipliedOver);
  EXPECT_EQ(starPipelineDesc().instanceVec4s, 2);
  // The sky replaces whatever the surface held.
  EXPECT_EQ(skyPipelineDesc().blend, gpu::Blend::none);
  EXPECT_EQ(skyPipelineDesc().instanceVec4s, 0);
}

TEST(StarPipelineTest, RecordsLeaveOutStarsThatNeverRiseAndKeepTheOrder) {
  // A star's highest altitude is 90 − latitude + dec. At latitude 35.68, dec −52.32 peaks at 2.00°
  // and is dropped, while −52.31 peaks at 2.01° and stays.
  const Star stars[] = {
      {10, 20, 1.0, 3000},
      {20, -52.32, 2.0, 9000},  // never more than 2° up: out
      {30, -52.31, 3.0, 13000},
      {40, -80, 0.5, 5000},
  };
  Random random(5);
  const auto records = starRecords(stars, random);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].star[0], 10);
  EXPECT_EQ(records[0].star[2], 1.0f);
  EXPECT_GE(records[0].star[3], 0);
  EXPECT_LE(records[0].star[3], 6.28f);
  EXPECT_EQ(records[0].colour, (std::array<float, 4>{1, 0.78f, 0.6f, 0}));
  EXPECT_EQ(records[1].star[1], -52.31f);
  EXPECT_EQ(records[1].colour, (std::array<float, 4>{0.8f, 0.86f, 1, 0}));
}

TEST(StarPipelineTest, UniformsInTheBlocksOrder) {
  const Camera camera({1600, 1000});
  const StarUniforms u = starUniforms(camera, 83.9, 12.5, 2, 0.25);
  float raw[24];
  // Reading the struct as raw floats pins its field order and padding, which must match the
  // shader's block.
  std::memcpy(raw, &u, sizeof raw);
  const float horizon = float(horizonHeight(camera));
  // Four floats to a row: forward, right and up padded with a zero, then the sky angle, latitude,
  // scale and so on.
  const float want[24] = {0,    -0.8660254f, 0.5f,       0,     -1,      0,      0,          0,
                          0,    0.5f,        0.8660254f, 0,     83.9f,   35.68f, 1715.6055f, 12.5f,
                          1600, 1000,        2,          0.25f, horizon, 0,      0,          0};
  // The tolerance grows with the value, since a float near 1715 cannot hold 1e-6.
  for (int i = 0; i < 24; i++) EXPECT_NEAR(raw[i], want[i], 1e-6 * (1 + std::abs(want[i]))) << i;
}

TEST(StarPipelineTest, ResourcesHoldTheSkyAndStarPipelinesAndTheBufferMadeOnce) {
  Random random(5);
  const Star stars[] = {{10, 20, 1.0, 3000}, {30, 5, 3.0, 13000}};
  const auto records = starRecords(stars, random);
  const StarResources res = makeStarResources(records);
  ASSERT_TRUE(res.resources);
  EXPECT_EQ(res.resources->logName(), "stars");
  EXPECT_EQ(res.resources->pipelines().size(), 2u);
  EXPECT_NE(res.skyPipeline, res.pipeline);
  ASSERT_EQ(res.resources->staticBuffers().size(), 1u);
  // Two records of two vec4s, 16 bytes each.
  EXPECT_EQ(res.resources->staticBuffers()[size_t(res.buffer)].size(), 64u);
  EXPECT_EQ(res.count, 2u);
}

}  // namespace
}  // namespace pg::sky
