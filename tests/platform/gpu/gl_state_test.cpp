#include "platform/gpu/gl_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "gpu_test_util.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"

namespace pg::gpu {
namespace {

GLint getInt(GLenum what) {
  GLint v = 0;
  glGetIntegerv(what, &v);
  return v;
}

class GlStateTest : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    device.state().invalidate();
  }
  void TearDown() override { device.state().invalidate(); }
};

// Each case sets a value through the shadow, changes GL behind its back, sets the same
// value again: a skipped call leaves GL as it was changed. After invalidate() the same
// call must reach GL.
struct Case {
  const char* name;
  std::function<void()> set;         // through GlState
  std::function<void()> sneak;       // straight to GL, to another value
  std::function<bool()> isSetValue;  // GL holds what `set` sets
};

TEST_F(GlStateTest, SkipsRedundantCallsUntilInvalidated) {
  Program program =
      Program::build(device, {ShaderPiece("v", "void main() { gl_Position = vec4(0); }")},
                     {ShaderPiece("f", "out vec4 c; void main() { c = vec4(1); }")});
  ASSERT_TRUE(program.valid()) << program.error();
  Framebuffer fb = Framebuffer::create(device);
  Texture texture = Texture::rgba8(device, 1, 1);
  VertexArray vao = VertexArray::create(device);
  auto& s = device.state();

  const Case cases[] = {
      {"viewport", [&] { s.viewport(1, 2, 30, 40); }, [] { glViewport(0, 0, 5, 5); },
       [] {
         GLint v[4];
         glGetIntegerv(GL_VIEWPORT, v);
         return v[0] == 1 && v[1] == 2 && v[2] == 30 && v[3] == 40;
       }},
      {"blend", [&] { s.blend(Blend::premultipliedOver); }, [] { glDisable(GL_BLEND); },
       [] {
         return glIsEnabled(GL_BLEND) && getInt(GL_BLEND_SRC_RGB) == GL_ONE &&
                getInt(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA &&
                getInt(GL_BLEND_DST_ALPHA) == GL_ONE_MINUS_SRC_ALPHA;
       }},
      {"program", [&] { s.useProgram(program.id()); }, [] { glUseProgram(0); },
       [&] { return getInt(GL_CURRENT_PROGRAM) == GLint(program.id()); }},
      {"framebuffer", [&] { s.bindFramebuffer(fb.id()); },
       [] { glBindFramebuffer(GL_FRAMEBUFFER, 0); },
       [&] { return getInt(GL_DRAW_FRAMEBUFFER_BINDING) == GLint(fb.id()); }},
      {"texture", [&] { s.bindTexture(texture.id(), 0); },
       [] {
         glActiveTexture(GL_TEXTURE0);
         glBindTexture(GL_TEXTURE_2D, 0);
       },
       [&] {
         glActiveTexture(GL_TEXTURE0);
         return getInt(GL_TEXTURE_BINDING_2D) == GLint(texture.id());
       }},
      {"vertex array", [&] { s.bindVertexArray(vao.id()); }, [] { glBindVertexArray(0); },
       [&] { return getInt(GL_VERTEX_ARRAY_BINDING) == GLint(vao.id()); }},
  };
  for (const auto& c : cases) {
    c.set();
    EXPECT_TRUE(c.isSetValue()) << c.name << ": the first call must reach GL";
    c.sneak();
    c.set();
    EXPECT_FALSE(c.isSetValue()) << c.name << ": the repeated call was not skipped";
    s.invalidate();
    c.set();
    EXPECT_TRUE(c.isSetValue()) << c.name << ": invalidate() did not forget";
  }
  s.bindFramebuffer(0);
  s.useProgram(0);
  s.bindVertexArray(0);
  s.blend(Blend::none);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  s.blend(Blend::additive);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(getInt(GL_BLEND_DST_RGB), GL_ONE);
  s.blend(Blend::none);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlStateTest, TextureUnitsAreTrackedApart) {
  auto& s = device.state();
  Texture a = Texture::rgba8(device, 1, 1), b = Texture::rgba8(device, 1, 1);
  s.bindTexture(a.id(), 0);
  s.bindTexture(b.id(), 1);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(a.id()));
  glActiveTexture(GL_TEXTURE1);
  EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(b.id()));
  s.invalidate();  // the active unit was changed behind the shadow's back
}

TEST_F(GlStateTest, DeletingABoundObjectKeepsTheShadowTrue) {
  // GL unbinds a deleted object, and drivers may hand its name to the next new object; a
  // shadow still holding the old name would then skip binding the new one.
  auto& s = device.state();
  {
    Texture t = Texture::rgba8(device, 1, 1);
    s.bindTexture(t.id(), 2);
    ASSERT_EQ(s.texture(2), t.id());
  }
  EXPECT_EQ(s.texture(2), 0u);
  glActiveTexture(GL_TEXTURE2);
  EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
  {
    Framebuffer f = Framebuffer::create(device);
    s.bindFramebuffer(f.id());
  }
  EXPECT_EQ(s.framebuffer(), 0u);
  EXPECT_EQ(getInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
  {
    VertexArray v = VertexArray::create(device);
    s.bindVertexArray(v.id());
  }
  EXPECT_EQ(s.vertexArray(), 0u);
  EXPECT_EQ(getInt(GL_VERTEX_ARRAY_BINDING), 0);
  {
    Program p = Program::build(device, {ShaderPiece("v", "void main() { gl_Position = vec4(0); }")},
                               {ShaderPiece("f", "out vec4 c; void main() { c = vec4(1); }")});
    p.use();
    ASSERT_EQ(s.program(), p.id());
  }
  // A deleted program stays installed until another replaces it: the shadow no longer
  // claims to know, so the next useProgram reaches GL.
  EXPECT_FALSE(s.program());
  s.useProgram(0);
  EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), 0);
}

}  // namespace
}  // namespace pg::gpu
