/*
 * Builds shader programs from named pieces, draws with one and checks how errors are reported. The
 * pieces of a stage are joined in the order given, so declarations must come before the code that
 * uses them. Each piece's lines are numbered apart, which lets a driver's message be turned back
 * into a piece name and line. The last two tests check that numbering and its reversal as plain
 * text, without a device.
 */
#include "platform/gpu/program.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gpu_test_util.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/render_target.h"

namespace pg::gpu {
namespace {

// Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3), one triangle that covers the whole clip
// square. The positions come from gl_VertexID, so no vertex buffer is needed.
const ShaderPiece kTriangle("tests/triangle.vert", R"(
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)");

const ShaderPiece kCommon("tests/common.glsl", R"(layout(std140) uniform Params {
  vec4 tint;
  vec4 extra[2];
};
uniform vec2 size;
uniform float weights[3];
out vec4 colour;
)");

// Relies on kCommon for size, weights, the block and the output, and does not compile without it
// in front.
const ShaderPiece kGradient("tests/gradient.frag", R"(void main() {
  vec2 uv = gl_FragCoord.xy / size;
  colour = vec4(uv.x, uv.y, tint.b + extra[1].x + weights[2], 1.0);
}
)");

using ProgramTest = GpuTest;

TEST_F(ProgramTest, DrawsAGradientThroughUniformsAndABlock) {
  Program program = Program::build(device, {kTriangle}, {kCommon, kGradient});
  ASSERT_TRUE(program.valid()) << program.error();
  EXPECT_TRUE(program.error().empty());

  EXPECT_GE(program.uniform("size"), 0);
  EXPECT_GE(program.uniform("weights"), 0);
  EXPECT_EQ(program.uniform("weights"), program.uniform("weights[0]"));
  EXPECT_EQ(program.uniform("tint"), -1);  // lives in the block
  EXPECT_EQ(program.uniform("missing"), -1);
  EXPECT_NE(program.uniformBlock("Params"), GL_INVALID_INDEX);
  EXPECT_EQ(program.uniformBlock("Other"), GL_INVALID_INDEX);
  EXPECT_FALSE(program.bindUniformBlock("Other", 0));
  // Binding point 3 must match the index given to glBindBufferBase below, or the shader would not
  // see the buffer.
  ASSERT_TRUE(program.bindUniformBlock("Params", 3));

  const int w = 40, h = 24;
  RenderTarget target(device, w, h);
  ASSERT_TRUE(target.ok());
  target.bind();
  // A core profile refuses to draw without a vertex array bound, even though this one has no
  // attributes.
  VertexArray vao = VertexArray::create(device);
  auto& state = device.state();
  state.bindVertexArray(vao.id());
  state.blend(Blend::none);
  // Must precede the glUniform calls, which write to the program currently in use.
  program.use();
  glUniform2f(program.uniform("size"), float(w), float(h));
  const float weights[3] = {0.9f, 0.9f, 0.1f};
  glUniform1fv(program.uniform("weights"), 3, weights);
  // Under std140 each vec4 takes four floats: tint is 0 to 3, extra[0] is 4 to 7 and extra[1] is 8
  // to 11. Blue is therefore 0.25 + 0.15 + weights[2], which is 0.1, giving 0.5.
  const float params[12] = {0, 0, 0.25f, 0, 0, 0, 0, 0, 0.15f, 0, 0, 0};
  Buffer ubo = Buffer::create(device);
  ubo.setData(GL_UNIFORM_BUFFER, params, sizeof params);
  glBindBufferBase(GL_UNIFORM_BUFFER, 3, ubo.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  Image image = target.readPixels();
  writePng(image, samplePath("gradient.png"));
  Image expected = Image::blank(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = expected.pixel(x, y);
      // gl_FragCoord lies at pixel centres, hence the half: column 0 gives 0.5 / 40 * 255, rounded
      // to 3, and column 39 gives 252.
      p[0] = uint8_t(std::lround((x + 0.5) / w * 255));
      p[1] = uint8_t(std::lround((h - 1 - y + 0.5) / h * 255));  // GL's y points up
      p[2] = uint8_t(std::lround(0.5 * 255));
      p[3] = 255;
    }
  ImageDiff diff = compareImages(image, expected);
  EXPECT_TRUE(diff.sameSize);
  // Half of 255 is 127.5, which a driver may round either way, so one step of difference is
  // allowed.
  EXPECT_LE(diff.maxDiff, 1);
  EXPECT_LT(diff.meanDiff, 0.5);
}

TEST_F(ProgramTest, CompileErrorsNameThePieceAndLine) {
  const ShaderPiece broken("scenes/broken.frag", R"(void main() {
  float a = 1.0;
  colour = vec4(a);
  colour = vec4(undeclaredThing);
}
)");
  Program program = Program::build(device, {kTriangle}, {kCommon, broken});
  EXPECT_FALSE(program.valid());
  EXPECT_EQ(program.id(), 0u);
  EXPECT_NE(program.error().find("fragment shader"), std::string::npos) << program.error();
  // The line counts within the broken piece: kCommon stands before it in the joined source but
  // must not shift the number.
  EXPECT_NE(program.error().find("scenes/broken.frag:4"), std::string::npos) << program.error();
  EXPECT_NE(program.error().find("undeclaredThing"), std::string::npos) << program.error();
}

TEST_F(ProgramTest, ErrorsInAnEarlierPieceNameThatPiece) {
  const ShaderPiece prelude("prelude.glsl", "float f(float x) {\n  return x +;\n}\n");
  Program program = Program::build(device, {kTriangle}, {prelude, kCommon, kGradient});
  EXPECT_FALSE(program.valid());
  EXPECT_NE(program.error().find("prelude.glsl:2"), std::string::npos) << program.error();
  // The pieces after the faulty one are sound and must not be blamed.
  EXPECT_EQ(program.error().find("gradient.frag"), std::string::npos) << program.error();
}

TEST_F(ProgramTest, VertexErrorsAndLinkErrorsAreReported) {
  const ShaderPiece badVertex("v.vert", "void main() { gl_Position = nope; }\n");
  Program a = Program::build(device, {badVertex}, {kCommon, kGradient});
  EXPECT_FALSE(a.valid());
  EXPECT_NE(a.error().find("vertex shader"), std::string::npos) << a.error();
  EXPECT_NE(a.error().find("v.vert:1"), std::string::npos) << a.error();

  // Compiles, but there is no main() in the fragment stage.
  const ShaderPiece noMain("nomain.frag",
                           "out vec4 colour;\nvoid helper() { colour = vec4(1); }\n");
  Program b = Program::build(device, {kTriangle}, {noMain});
  EXPECT_FALSE(b.valid());
  EXPECT_NE(b.error().find("link"), std::string::npos) << b.error();
}

TEST(ShaderSource, VersionComesFirstAndEachPieceRestartsItsLines) {
  std::string source =
      assembleShaderSource({ShaderPiece("a", "x\ny"), ShaderPiece("b", "#version 330 core\nz\n")});
  EXPECT_EQ(source,
            "#version 330 core\n"
            "#line 100001 1\nx\ny\n"
            "#line 200001 2\n//#version 330 core\nz\n");
}

TEST(ShaderSource, LogNumbersBecomePieceNames) {
  // The texts can be empty because only the names and their positions matter here.
  std::vector<ShaderPiece> pieces{ShaderPiece("p.glsl", ""), ShaderPiece("s.glsl", "")};
  struct Case {
    const char* log;
    const char* named;
  };
  const Case cases[] = {
      {"2:200014(3): error: bad", "s.glsl:14(3): error: bad"},
      {"0:200014(3): error: source dropped", "s.glsl:14(3): error: source dropped"},
      {"1(100007) : error C0000: bad", "p.glsl(7) : error C0000: bad"},
      {"ERROR: 2:200005: 'x' : undeclared", "ERROR: s.glsl:5: 'x' : undeclared"},
      {"2:14(3): error: numbered from 1", "s.glsl:14(3): error: numbered from 1"},
      {"0:1(1): error: in the version line", "0:1(1): error: in the version line"},
      {"0:300001(1): error: no such piece", "0:300001(1): error: no such piece"},
      {"a\n1:100002(3): w\nb", "a\np.glsl:2(3): w\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameSourcesInLog(c.log, pieces), c.named) << c.log;
}

}  // namespace
}  // namespace pg::gpu
