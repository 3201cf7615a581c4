#pragma once
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/gpu/blend.h"
#include "platform/thread/thread_checker.h"

namespace pg::gpu {

// A shadow of the GL state our drawing code changes, so that setting a value that is
// already in place costs no GL call. Only valid while all GL state changes of these
// kinds go through it; code that touches GL directly calls `invalidate()` afterwards.
// The RAII handles tell it when a bound object is deleted (GL unbinds it, and a new
// object may get the same name). One per context, in its Device, used on the thread
// that made it.
class GlState {
 public:
  void viewport(int x, int y, int width, int height);
  void blend(Blend mode);
  void useProgram(GLuint program);
  void bindFramebuffer(GLuint framebuffer);        // GL_FRAMEBUFFER: draw and read
  void bindTexture(GLuint texture, int unit = 0);  // GL_TEXTURE_2D on unit 0…7
  void bindVertexArray(GLuint vertexArray);

  // What the shadow believes is set; nothing when it does not know (after invalidate()).
  std::optional<GLuint> program() const { return known(program_); }
  std::optional<GLuint> framebuffer() const { return known(framebuffer_); }
  std::optional<GLuint> vertexArray() const { return known(vertexArray_); }
  std::optional<GLuint> texture(int unit = 0) const {
    if (!texturesKnown_ || unit < 0 || unit >= kTextureUnits) return std::nullopt;
    return known(textures_[size_t(unit)]);
  }

  // The timer query running on this context, 0 when none (GL allows one at a time).
  GLuint activeTimeQuery = 0;

  // Forget every remembered value: the next setter of each kind calls GL.
  void invalidate();

  void forgetProgram(GLuint program);
  void forgetFramebuffer(GLuint framebuffer);
  void forgetTexture(GLuint texture);
  void forgetVertexArray(GLuint vertexArray);

  static constexpr int kTextureUnits = 8;

 private:
  // Values GL can never hold, so that the first setter after `invalidate()` always calls.
  static constexpr GLuint kUnknown = 0xffffffffu;
  static std::optional<GLuint> known(GLuint v) {
    return v == kUnknown ? std::nullopt : std::optional<GLuint>(v);
  }

  ThreadChecker thread_;
  std::array<GLint, 4> viewport_{-1, -1, -1, -1};
  int blend_ = -1;
  GLuint program_ = kUnknown;
  GLuint framebuffer_ = kUnknown;
  GLuint vertexArray_ = kUnknown;
  int activeUnit_ = -1;
  std::array<GLuint, kTextureUnits> textures_{};
  bool texturesKnown_ = false;
};

}  // namespace pg::gpu
