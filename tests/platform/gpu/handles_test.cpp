/*
 * Checks that the GL handles own their objects: moving passes the object on, destruction or
 * overwriting deletes it, and release() gives it up. glIs* calls ask GL itself whether a name
 * still exists. The later tests cover pixel upload with a stride and the timer query's path from
 * idle through running and pending back to idle. Timer queries share one active slot in the
 * device's state, so one must end before another begins.
 */
#include "platform/gpu/handles.h"

#include <gtest/gtest.h>

#include <functional>

#include "gpu_test_util.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/program.h"
#include "platform/gpu/query.h"
#include "platform/gpu/render_target.h"

namespace pg::gpu {
namespace {

using HandlesTest = GpuTest;

// GL only counts a name as an object once it has been bound, so each maker binds.
struct Kind {
  const char* name;
  // Calls its argument with the name while the object is alive, then returns that name after the
  // owning handle has died, ready for the check that the object is gone.
  std::function<GLuint(std::function<void(GLuint)>)> makeAndKeep;
  GLboolean (*isObject)(GLuint);
};

// Takes the handle by value and moves it into a local. The returned name is read before that local
// is destroyed, so the caller receives the name of an object already deleted.
template <class Handle>
GLuint keepAndDestroy(Handle handle, const std::function<void(GLuint)>& whileAlive) {
  Handle moved = std::move(handle);
  EXPECT_EQ(handle.id(), 0u);  // NOLINT: moved-from handles are empty by contract
  whileAlive(moved.id());
  return moved.id();
}

TEST_F(HandlesTest, DestroyingAHandleDeletesTheObject) {
  const Kind kinds[] = {
      {"texture", [this](auto f) { return keepAndDestroy(Texture::rgba8(device, 2, 2), f); },
       [](GLuint id) { return glIsTexture(id); }},
      {"framebuffer",
       [this](auto f) {
         Framebuffer fb = Framebuffer::create(device);
         // The first bind turns the reserved name into a framebuffer object; without it
         // glIsFramebuffer would answer false even while the handle lives.
         device.state().bindFramebuffer(fb.id());
         device.state().bindFramebuffer(0);
         return keepAndDestroy(std::move(fb), f);
       },
       [](GLuint id) { return glIsFramebuffer(id); }},
      {"buffer",
       [this](auto f) {
         Buffer b = Buffer::create(device);
         b.setData(GL_ARRAY_BUFFER, nullptr, 16);
         return keepAndDestroy(std::move(b), f);
       },
       [](GLuint id) { return glIsBuffer(id); }},
      {"vertex array",
       [this](auto f) {
         VertexArray v = VertexArray::create(device);
         device.state().bindVertexArray(v.id());
         return keepAndDestroy(std::move(v), f);
       },
       [](GLuint id) { return glIsVertexArray(id); }},
      {"program",
       [this](auto f) {
         Program p =
             Program::build(device, {ShaderPiece("v", "void main() { gl_Position = vec4(0); }")},
                            {ShaderPiece("f", "out vec4 c; void main() { c = vec4(1); }")});
         EXPECT_TRUE(p.valid()) << p.error();
         // Program is checked through valid() here instead of going through keepAndDestroy. It is
         // never put in use: GL only flags a program in use for deletion, and glIsProgram would go
         // on answering true.
         Program moved = std::move(p);
         EXPECT_FALSE(p.valid());  // NOLINT
         f(moved.id());
         return moved.id();
       },
       [](GLuint id) { return glIsProgram(id); }},
  };
  for (const auto& kind : kinds) {
    // Guards against a maker that never runs the callback, which would skip the checks inside it
    // without a failure.
    bool aliveChecked = false;
    GLuint id = kind.makeAndKeep([&](GLuint id) {
      EXPECT_NE(id, 0u) << kind.name;
      EXPECT_EQ(kind.isObject(id), GL_TRUE) << kind.name;
      aliveChecked = true;
    });
    EXPECT_TRUE(aliveChecked) << kind.name;
    EXPECT_EQ(kind.isObject(id), GL_FALSE) << kind.name << " still exists after its handle died";
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(HandlesTest, MoveAssignmentDeletesTheOverwrittenObject) {
  Texture a = Texture::rgba8(device, 1, 1);
  Texture b = Texture::rgba8(device, 1, 1);
  GLuint first = a.id(), second = b.id();
  a = std::move(b);
  EXPECT_EQ(glIsTexture(first), GL_FALSE);
  EXPECT_EQ(a.id(), second);
  EXPECT_EQ(glIsTexture(second), GL_TRUE);
  // After release() the handle no longer deletes the texture, so the test must do it by hand
  // below.
  GLuint kept = a.release();
  EXPECT_FALSE(a);
  EXPECT_EQ(glIsTexture(kept), GL_TRUE);
  glDeleteTextures(1, &kept);
}

TEST_F(HandlesTest, TextureTakesCairoStylePixelsWithAStride) {
  // Two 0xAARRGGBB words per row plus two words of padding.
  const uint32_t words[8] = {0xff112233, 0x80402010, 0, 0, 0xff445566, 0x00000000, 0, 0};
  // The stride is in bytes: four words of 4 bytes make 16, of which the first 8 hold pixels.
  // Taking the rows as tightly packed would put the padding zeros in the second row.
  Texture t = Texture::rgba8(device, 2, 2, words, PixelLayout::nativeArgb32, 16);
  ASSERT_TRUE(t);
  Framebuffer fb = Framebuffer::create(device);
  device.state().bindFramebuffer(fb.id());
  // The texture is read back by attaching it to a framebuffer, since glReadPixels reads from
  // framebuffers and not from textures.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.id(), 0);
  uint8_t rgba[16] = {};
  glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // 0x80402010 is alpha 80, red 40, green 20, blue 10, so it reads back as 40 20 10 80. The colour
  // is not divided by alpha on the way.
  const uint8_t expected[16] = {0x11, 0x22, 0x33, 0xff, 0x40, 0x20, 0x10, 0x80,
                                0x44, 0x55, 0x66, 0xff, 0,    0,    0,    0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rgba[i], expected[i]) << "byte " << i;
  device.state().bindFramebuffer(0);
}

TEST_F(HandlesTest, TimerQueryMeasuresWithoutBlocking) {
  RenderTarget target(device, 64, 64);
  target.bind();
  // llvmpipe's very first timer query in a process measures nothing (see below).
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  Query q = Query::timeElapsed(device);
  ASSERT_TRUE(q.valid());
  EXPECT_FALSE(q.poll());  // idle: nothing to report
  ASSERT_TRUE(q.begin());
  EXPECT_EQ(q.state(), Query::State::running);
  Query other = Query::timeElapsed(device);
  EXPECT_FALSE(other.begin());  // one timer query at a time
  EXPECT_FALSE(q.begin());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  q.end();
  EXPECT_EQ(q.state(), Query::State::pending);
  glFinish();  // the result is then available; poll() still never waits on its own
  auto seconds = q.poll();
  // Must stop the test on an empty result, since the lines below dereference it.
  ASSERT_TRUE(seconds);
  EXPECT_GE(*seconds, 0.0);
  EXPECT_LT(*seconds, 1.0);
  EXPECT_EQ(q.state(), Query::State::idle);
  // A result is handed out once; the poll above already returned the query to idle.
  EXPECT_FALSE(q.poll());
  EXPECT_TRUE(other.begin());  // free again
  other.end();
}

TEST_F(HandlesTest, ImplausibleTimesAreDropped) {
  // llvmpipe reports the machine's uptime for the first timer query of a process when
  // nothing was drawn before it began; such a value must not reach the timing log.
  device.state().bindFramebuffer(0);
  Query q = Query::timeElapsed(device);
  // Begins before the target exists, so that no drawing of this test comes ahead of the query.
  ASSERT_TRUE(q.begin());
  RenderTarget target(device, 8, 8);
  target.bind();
  glClear(GL_COLOR_BUFFER_BIT);
  q.end();
  glFinish();
  auto seconds = q.poll();
  // Both outcomes pass: a driver with a sound first measurement returns it, and an implausible one
  // comes back empty. The query must end up idle either way.
  if (seconds) {
    EXPECT_LT(*seconds, Query::kMaxPlausibleSeconds);
  }
  EXPECT_EQ(q.state(), Query::State::idle);
}

TEST_F(HandlesTest, DestroyingARunningQueryEndsIt) {
  {
    Query q = Query::timeElapsed(device);
    ASSERT_TRUE(q.begin());
  }
  // The slot belongs to the device and outlives the query, so the destructor has to clear it or
  // later queries would find it taken.
  EXPECT_EQ(device.state().activeTimeQuery, 0u);
  Query next = Query::timeElapsed(device);
  EXPECT_TRUE(next.begin());
  next.end();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace pg::gpu
