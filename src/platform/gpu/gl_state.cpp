/*
 * Each setter compares the wanted value with the remembered one and calls GL only when they
 * differ. invalidate() marks what is remembered as unknown, while the forget methods touch only
 * entries holding a deleted name.
 */
#include "platform/gpu/gl_state.h"

namespace pg::gpu {

void GlState::viewport(int x, int y, int width, int height) {
  PG_CHECK_THREAD(thread_);
  std::array<GLint, 4> v{x, y, width, height};
  if (v == viewport_) return;
  viewport_ = v;
  glViewport(x, y, width, height);
}

void GlState::blend(Blend mode) {
  PG_CHECK_THREAD(thread_);
  if (blend_ == int(mode)) return;
  // blend_ is -1 when unknown, else the mode's number. Going from premultipliedOver (1) to
  // additive (2) changes only the blend function; coming from none or unknown also enables
  // blending.
  bool wasOn = blend_ > int(Blend::none);
  bool known = blend_ >= 0;
  blend_ = int(mode);
  if (mode == Blend::none) {
    glDisable(GL_BLEND);
    return;
  }
  if (!known || !wasOn) glEnable(GL_BLEND);
  if (mode == Blend::premultipliedOver)
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_ONE, GL_ONE);
}

void GlState::useProgram(GLuint program) {
  PG_CHECK_THREAD(thread_);
  if (program_ == program) return;
  program_ = program;
  glUseProgram(program);
}

void GlState::bindFramebuffer(GLuint framebuffer) {
  PG_CHECK_THREAD(thread_);
  if (framebuffer_ == framebuffer) return;
  framebuffer_ = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void GlState::bindTexture(GLuint texture, int unit) {
  PG_CHECK_THREAD(thread_);
  if (unit < 0 || unit >= kTextureUnits) return;
  if (texturesKnown_ && textures_[size_t(unit)] == texture) return;
  if (!texturesKnown_) {
    // The array may still hold names from before invalidate(). Each unit is marked unknown before
    // the flag is set, or the flag would vouch for stale names on the other units.
    textures_.fill(kUnknown);
    texturesKnown_ = true;
  }
  // The active unit is switched only when a bind follows; a call that returned early above leaves
  // it where it was.
  if (activeUnit_ != unit) {
    activeUnit_ = unit;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
  }
  textures_[size_t(unit)] = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
}

void GlState::bindVertexArray(GLuint vertexArray) {
  PG_CHECK_THREAD(thread_);
  if (vertexArray_ == vertexArray) return;
  vertexArray_ = vertexArray;
  glBindVertexArray(vertexArray);
}

void GlState::invalidate() {
  PG_CHECK_THREAD(thread_);
  viewport_ = {-1, -1, -1, -1};
  blend_ = -1;
  program_ = kUnknown;
  framebuffer_ = kUnknown;
  vertexArray_ = kUnknown;
  activeUnit_ = -1;
  texturesKnown_ = false;
}

void GlState::forgetProgram(GLuint program) {
  PG_CHECK_THREAD(thread_);
  // A deleted program stays in use until another is installed, so the name is only
  // dangerous once it is reused; forgetting makes the next useProgram call through.
  if (program != 0 && program_ == program) program_ = kUnknown;
}

void GlState::forgetFramebuffer(GLuint framebuffer) {
  PG_CHECK_THREAD(thread_);
  if (framebuffer != 0 && framebuffer_ == framebuffer) framebuffer_ = 0;  // GL reverts to 0
}

void GlState::forgetTexture(GLuint texture) {
  PG_CHECK_THREAD(thread_);
  if (texture == 0 || !texturesKnown_) return;
  // One texture can be bound on several units, and GL puts 0 in its place on each of them.
  for (auto& t : textures_)
    if (t == texture) t = 0;
}

void GlState::forgetVertexArray(GLuint vertexArray) {
  PG_CHECK_THREAD(thread_);
  if (vertexArray != 0 && vertexArray_ == vertexArray) vertexArray_ = 0;
}

}  // namespace pg::gpu
