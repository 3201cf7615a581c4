/*
 * Checks that the C++ ShaderUniforms struct and the shader's uniform block U agree on where each
 * member lies. One test links a program and compares the driver's reported size, offsets and
 * stride with the struct; the other writes known values through a scene and reads them back as
 * pixels. Both build on kMembers, whose mainf picks a member by pixel column.
 */
#include <gtest/gtest.h>

#include "platform/gpu/program.h"
#include "platform/gpu/testing/surface_pixels.h"
#include "scenes/shader/shader_scene.h"
#include "shader_test_support.h"

namespace pg {
namespace {
using testing::ShaderSceneTest;

// Reads every member, each to its own pixel of an 8 × 1 drawable.
const EmbeddedFile kMembers{"tests/scenes/shader/members.glsl", R"(
vec4 mainf(VOut v) {
  int i = int(v.pos.x);
  if (i == 0) return record;
  if (i == 1) return slots[0];
  if (i == 2) return slots[35];
  if (i == 3) return slots[71];
  if (i == 4) return vec4(surface.zw, frame.w, 1.0);
  if (i == 5) return vec4(frame.xy / 255.0, surface.xy / 255.0);
  return slots[int(record.w * 255.0) % 72];
}
)"};

TEST_F(ShaderSceneTest, DriverLaysTheBlockOutLikeTheCppMirror) {
  gpu::Program program = gpu::Program::build(device, ShaderScene::vertexPieces(),
                                             ShaderScene::fragmentPieces(kMembers));
  ASSERT_TRUE(program.valid()) << program.error();
  GLuint block = program.uniformBlock("U");
  ASSERT_NE(block, GL_INVALID_INDEX);
  GLint dataSize = 0;
  glGetActiveUniformBlockiv(program.id(), block, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
  // The total size catches a member added after slots on one side only, which the offsets below
  // would miss.
  EXPECT_EQ(dataSize, GLint(sizeof(ShaderUniforms)));

  // An array is looked up by its first element. The order here fixes the indices 0 to 3 used
  // below.
  const char* names[] = {"frame", "surface", "record", "slots[0]"};
  GLuint indices[4];
  glGetUniformIndices(program.id(), 4, names, indices);
  GLint offsets[4], strides[4], sizes[4];
  // A name the linked program doesn't have yields GL_INVALID_INDEX; the queries below would then
  // fail and leave their arrays unset.
  for (GLuint i : indices) ASSERT_NE(i, GL_INVALID_INDEX);
  glGetActiveUniformsiv(program.id(), 4, indices, GL_UNIFORM_OFFSET, offsets);
  glGetActiveUniformsiv(program.id(), 4, indices, GL_UNIFORM_ARRAY_STRIDE, strides);
  glGetActiveUniformsiv(program.id(), 4, indices, GL_UNIFORM_SIZE, sizes);
  EXPECT_EQ(offsets[0], GLint(offsetof(ShaderUniforms, frame)));
  EXPECT_EQ(offsets[1], GLint(offsetof(ShaderUniforms, surface)));
  EXPECT_EQ(offsets[2], GLint(offsetof(ShaderUniforms, record)));
  EXPECT_EQ(offsets[3], GLint(offsetof(ShaderUniforms, slots)));
  EXPECT_EQ(strides[3], GLint(sizeof(Float4)));
  EXPECT_EQ(sizes[3], 72);
}

TEST_F(ShaderSceneTest, ShaderReadsEveryMemberWhereTheSceneWroteIt) {
  activeNow = false;
  Display display({8, 1, 1, 0, "strip"}, loop);
  ShaderScene scene(display, services, active(), "members", kMembers, 15, 1.0);
  ASSERT_TRUE(scene.canDraw());
  // An 8-bit channel stores k / 255 as k, so the expected pixels are the same whole numbers.
  auto v = [](int k) { return float(k) / 255.0f; };
  scene.sceneRecord = {v(10), v(20), v(30), v(40)};
  scene.eventSlots[0] = {v(1), v(2), v(3), v(4)};
  scene.eventSlots[35] = {v(50), v(60), v(70), v(80)};
  scene.eventSlots[71] = {v(91), v(92), v(93), v(94)};
  // Slots 0, 35 and 71 are read by constant index, this one by an index computed in the shader.
  scene.eventSlots[40] = {v(200), v(201), v(202), v(203)};  // 40 is record.w × 255 = 40
  scene.sceneValues = {v(100), v(110)};
  // The constructor already drew a frame, so the values set above need a new one to show.
  scene.draw();
  Image image = testing::surfacePixels(device, *scene.surface(), display.scale());
  ASSERT_EQ(image.width, 8);
  auto px = [&](int x) {
    const uint8_t* p = &image.rgba[size_t(x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(0), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(px(1), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(px(2), (std::vector<int>{50, 60, 70, 80}));
  EXPECT_EQ(px(3), (std::vector<int>{91, 92, 93, 94}));
  EXPECT_EQ(px(4), (std::vector<int>{100, 110, 0, 255}));  // opacity still 0
  // At display scale 1 and render scale 1 both sizes are 8 × 1.
  EXPECT_EQ(px(5), (std::vector<int>{8, 1, 8, 1}));        // points and pixels
  EXPECT_EQ(px(6), (std::vector<int>{200, 201, 202, 203}));
}

}  // namespace
}  // namespace pg
