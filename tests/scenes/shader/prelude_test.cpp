// Every prelude helper run on the GPU against a plain C++ version of its formula.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/program.h"
#include "scenes/shader/shader_scene.h"

namespace pg {
namespace {

// Pixel i evaluates helper `fn` on slots[i] and writes the exact float result.
const EmbeddedFile kEvaluate{"tests/scenes/shader/evaluate.glsl", R"(
uniform int fn;
vec4 mainf(VOut v) {
  vec4 a = slots[int(v.pos.x)];
  if (fn == 0) return vec4(rnd(a.x), 0.0, 0.0, 0.0);
  if (fn == 1) return vec4(hash12(a.xy), 0.0, 0.0, 0.0);
  if (fn == 2) return vec4(hash22(a.xy), 0.0, 0.0);
  if (fn == 3) return vec4(vnoise(a.xy), 0.0, 0.0, 0.0);
  if (fn == 4) return vec4(fbm(a.xy, int(a.z)), 0.0, 0.0, 0.0);
  if (fn == 5) return vec4(rot(a.xy, a.z), 0.0, 0.0);
  if (fn == 6) return vec4(dither(a.xy), 0.0, 0.0, 0.0);
  return fsv(int(a.x));
}
)"};

// --- The formulas, in 32-bit floats like the shader.
float fract(float x) {
  return x - std::floor(x);
}
float rnd(float n) {
  return fract(std::sin(n * 12.9898f) * 43758.5453f);
}
float hash12(float px, float py) {
  float q[3] = {fract(px * 0.1031f), fract(py * 0.1031f), fract(px * 0.1031f)};
  float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  return fract((q[0] + q[1]) * q[2]);
}
std::array<float, 2> hash22(float px, float py) {
  float q[3] = {fract(px * 0.1031f), fract(py * 0.1030f), fract(px * 0.0973f)};
  float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  return {fract((q[0] + q[1]) * q[2]), fract((q[0] + q[2]) * q[1])};
}
float mix(float a, float b, float t) {
  return a + (b - a) * t;
}
float vnoise(float px, float py) {
  float ix = std::floor(px), iy = std::floor(py);
  float fx = fract(px), fy = fract(py);
  float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  float a = hash12(ix, iy), b = hash12(ix + 1, iy);
  float c = hash12(ix, iy + 1), d = hash12(ix + 1, iy + 1);
  return mix(mix(a, b, ux), mix(c, d, ux), uy);
}
float fbm(float px, float py, int oct) {
  float s = 0, a = 0.5f;
  for (int i = 0; i < oct; i++) {
    s += a * vnoise(px, py);
    float nx = 1.6f * px - 1.2f * py + 17.3f;
    float ny = 1.2f * px + 1.6f * py + 17.3f;
    px = nx;
    py = ny;
    a *= 0.5f;
  }
  return s;
}
std::array<float, 2> rot(float px, float py, float a) {
  return {std::cos(a) * px - std::sin(a) * py, std::sin(a) * px + std::cos(a) * py};
}
float dither(float px, float py) {
  return (hash12(px, py) - 0.5f) / 255.0f;
}

// Distance on the circle [0, 1): the hashes end in fract, so 0.9999 and 0.0001 are near.
float wrapDiff(float a, float b) {
  float d = std::fabs(a - b);
  return std::min(d, 1 - d);
}

class PreludeTest : public ::testing::Test {
 protected:
  gpu::Device device;  // first: what is drawn with it goes before it
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(device.makeCurrent());
    program = gpu::Program::build(device, ShaderScene::vertexPieces(),
                                  ShaderScene::fragmentPieces(kEvaluate));
    ASSERT_TRUE(program.valid()) << program.error();
    ASSERT_TRUE(program.bindUniformBlock("U", 0));
    // A float target keeps results exact; RGBA8 would round them to 1/255.
    texture = gpu::Texture::create(device);
    glBindTexture(GL_TEXTURE_2D, texture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 72, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    framebuffer = gpu::Framebuffer::create(device);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.id());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    device.state().invalidate();
    ubo = gpu::Buffer::create(device);
    vao = gpu::VertexArray::create(device);
  }

  // Runs helper `fn` over up to 72 inputs; answers the four result floats of each.
  std::vector<std::array<float, 4>> evaluate(int fn, const std::vector<Float4>& inputs) {
    ShaderUniforms u{};
    u.surface = {72, 1, 0, 0};
    for (size_t i = 0; i < inputs.size(); i++) u.slots[i] = inputs[i];
    ubo.setData(GL_UNIFORM_BUFFER, &u, sizeof u);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo.id());
    auto& gl = device.state();
    gl.bindFramebuffer(framebuffer.id());
    gl.viewport(0, 0, 72, 1);
    gl.blend(gpu::Blend::none);
    program.use();
    gl.bindVertexArray(vao.id());
    glUniform1i(program.uniform("fn"), fn);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<std::array<float, 4>> out(72);
    glReadPixels(0, 0, 72, 1, GL_RGBA, GL_FLOAT, out.data());
    out.resize(inputs.size());
    return out;
  }

  // A spread of points: negatives, fractions, cell edges, large coordinates.
  static std::vector<Float4> points(float z = 0) {
    std::vector<Float4> p;
    const float xs[] = {-37.25f, -1.0f, -0.001f, 0.0f,  0.3f,     0.5f,
                        0.999f,  1.0f,  2.75f,   17.3f, 123.456f, 999.5f};
    const float ys[] = {-3.5f, 0.0f, 0.71f, 4.0f, 58.2f, 640.25f};
    for (float x : xs)
      for (float y : ys) p.push_back({x, y, z, 1});
    return p;
  }

  gpu::Program program;
  gpu::Texture texture;
  gpu::Framebuffer framebuffer;
  gpu::Buffer ubo;
  gpu::VertexArray vao;
};

// The hashes multiply values up to about 1e4 and keep the fraction, so a few last-bit
// differences in the GPU's arithmetic show up as 1e-3 (3e-3 seen on llvmpipe); a wrong
// formula is off by a sizeable part of 1 almost everywhere.
constexpr float kHashTolerance = 1e-2f;
TEST_F(PreludeTest, Hash12) {
  auto in = points();
  auto out = evaluate(1, in);
  for (size_t i = 0; i < in.size(); i++)
    EXPECT_LT(wrapDiff(out[i][0], hash12(in[i].x, in[i].y)), kHashTolerance)
        << in[i].x << "," << in[i].y;
}

TEST_F(PreludeTest, Hash22) {
  auto in = points();
  auto out = evaluate(2, in);
  for (size_t i = 0; i < in.size(); i++) {
    auto want = hash22(in[i].x, in[i].y);
    EXPECT_LT(wrapDiff(out[i][0], want[0]), kHashTolerance) << in[i].x << "," << in[i].y;
    EXPECT_LT(wrapDiff(out[i][1], want[1]), kHashTolerance) << in[i].x << "," << in[i].y;
  }
}

TEST_F(PreludeTest, ValueNoise) {
  auto in = points();
  auto out = evaluate(3, in);
  for (size_t i = 0; i < in.size(); i++) {
    EXPECT_NEAR(out[i][0], vnoise(in[i].x, in[i].y), kHashTolerance) << in[i].x << "," << in[i].y;
    EXPECT_GE(out[i][0], 0.0f);
    EXPECT_LT(out[i][0], 1.0f);
  }
}

TEST_F(PreludeTest, FbmOverOctaves) {
  for (int oct : {0, 1, 3, 5}) {
    auto in = points(float(oct));
    auto out = evaluate(4, in);
    for (size_t i = 0; i < in.size(); i++)
      EXPECT_NEAR(out[i][0], fbm(in[i].x, in[i].y, oct), kHashTolerance)
          << in[i].x << "," << in[i].y << " oct " << oct;
  }
}

TEST_F(PreludeTest, Rnd) {
  // sin × 43758 magnifies the GPU's sine error, so the arguments stay small; the
  // check still tells the formula from any other.
  std::vector<Float4> in;
  for (int i = 0; i < 72; i++) in.push_back({-3.0f + float(i) * 0.0837f, 0, 0, 1});
  auto out = evaluate(0, in);
  for (size_t i = 0; i < in.size(); i++)
    EXPECT_LT(wrapDiff(out[i][0], rnd(in[i].x)), 2e-2f) << in[i].x;
}

TEST_F(PreludeTest, Rotation) {
  std::vector<Float4> in;
  for (float a : {0.0f, 0.5f, -1.2f, 3.14159265f, 6.0f, 100.0f})
    for (auto [x, y] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {-2.5f, 3.25f}, {40.0f, -7.0f}})
      in.push_back({x, y, a, 1});
  auto out = evaluate(5, in);
  for (size_t i = 0; i < in.size(); i++) {
    auto want = rot(in[i].x, in[i].y, in[i].z);
    float tol = 1e-4f * (1 + std::hypot(in[i].x, in[i].y));
    EXPECT_NEAR(out[i][0], want[0], tol);
    EXPECT_NEAR(out[i][1], want[1], tol);
  }
}

TEST_F(PreludeTest, DitherStaysWithinHalfAStep) {
  auto in = points();
  auto out = evaluate(6, in);
  for (size_t i = 0; i < in.size(); i++) {
    EXPECT_LE(std::fabs(out[i][0]), 0.5f / 255);
    float want = dither(in[i].x, in[i].y);
    // Where the hash wraps between 0 and 1 the two sides may differ by a whole 1/255.
    float d = std::fabs(out[i][0] - want);
    EXPECT_TRUE(d < kHashTolerance / 255 || std::fabs(d - 1.0f / 255) < kHashTolerance / 255)
        << d * 255;
  }
}

TEST_F(PreludeTest, FullScreenTriangle) {
  auto out = evaluate(7, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
  using V = std::array<float, 4>;
  EXPECT_EQ(out[0], (V{-1, -1, 0, 1}));
  EXPECT_EQ(out[1], (V{3, -1, 0, 1}));
  EXPECT_EQ(out[2], (V{-1, 3, 0, 1}));
}

}  // namespace
}  // namespace pg
