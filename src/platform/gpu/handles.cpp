/*
 * Creates, fills and deletes the GL objects behind the owning handles. Names mean something only
 * in their own context, so creating and deleting first make the device's context current; when
 * that fails, create() gives an empty handle. Deleting a kind of object the state shadow tracks
 * also clears its name there, since GL may hand the same name out again.
 */
#include "platform/gpu/handles.h"

#include "platform/gpu/device.h"

namespace pg::gpu {

namespace detail {
void deleteTexture(Device& device, GLuint id) {
  if (!device.makeCurrent()) return;
  device.state().forgetTexture(id);
  glDeleteTextures(1, &id);
}
void deleteFramebuffer(Device& device, GLuint id) {
  if (!device.makeCurrent()) return;
  device.state().forgetFramebuffer(id);
  glDeleteFramebuffers(1, &id);
}
void deleteBuffer(Device& device, GLuint id) {
  // The state shadow keeps no buffer bindings, so there is nothing to forget.
  if (device.makeCurrent()) glDeleteBuffers(1, &id);
}
void deleteVertexArray(Device& device, GLuint id) {
  if (!device.makeCurrent()) return;
  device.state().forgetVertexArray(id);
  glDeleteVertexArrays(1, &id);
}
void deleteShader(Device& device, GLuint id) {
  if (device.makeCurrent()) glDeleteShader(id);
}
void deleteProgram(Device& device, GLuint id) {
  if (!device.makeCurrent()) return;
  device.state().forgetProgram(id);
  glDeleteProgram(id);
}
void deleteQuery(Device& device, GLuint id) {
  if (!device.makeCurrent()) return;
  auto& state = device.state();
  // A timer query still running is ended first, and the field cleared so that another can start.
  if (state.activeTimeQuery == id) {
    glEndQuery(GL_TIME_ELAPSED);
    state.activeTimeQuery = 0;
  }
  glDeleteQueries(1, &id);
}
}  // namespace detail

Texture Texture::create(Device& device) {
  GLuint id = 0;
  if (device.makeCurrent()) glGenTextures(1, &id);
  return Texture(device, id);
}

Texture Texture::rgba8(Device& device, int width, int height, const void* pixels,
                       PixelLayout layout, int strideBytes) {
  Texture t = create(device);
  if (!t) return t;
  device.state().bindTexture(t.id());
  // GL's default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
  // be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A width or height of zero or less uploads nothing, and the texture comes back without storage.
  t.setPixels(width, height, pixels, layout, strideBytes);
  return t;
}

void Texture::setPixels(int width, int height, const void* pixels, PixelLayout layout,
                        int strideBytes) {
  if (!*this || width <= 0 || height <= 0 || !device()->makeCurrent()) return;
  device()->state().bindTexture(id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL counts the row length in pixels of 4 bytes: a stride of 1040 gives 260. Zero means rows are
  // as long as the width.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, strideBytes > 0 ? strideBytes / 4 : 0);
  if (layout == PixelLayout::rgba8)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels);
  // The row length belongs to the context, not the texture, and would skew later uploads that
  // don't set it.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

Framebuffer Framebuffer::create(Device& device) {
  GLuint id = 0;
  if (device.makeCurrent()) glGenFramebuffers(1, &id);
  return Framebuffer(device, id);
}

Buffer Buffer::create(Device& device) {
  GLuint id = 0;
  if (device.makeCurrent()) glGenBuffers(1, &id);
  return Buffer(device, id);
}

void Buffer::setData(GLenum target, const void* data, size_t bytes, GLenum usage) {
  if (!*this) return;
  glBindBuffer(target, id());
  glBufferData(target, GLsizeiptr(bytes), data, usage);
}

VertexArray VertexArray::create(Device& device) {
  GLuint id = 0;
  if (device.makeCurrent()) glGenVertexArrays(1, &id);
  return VertexArray(device, id);
}

}  // namespace pg::gpu
