/*
 * Creates, fills and deletes the GL objects behind the move-only handle types. Without a usable
 * context the create functions return handles holding 0, which test false and on which setPixels()
 * and setData() do nothing. On deletion, the functions in detail first correct GlState for the
 * kinds it tracks, so that a reused name is not taken for the old object.
 */
#include "platform/gpu/handles.h"

#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"

namespace pg::gpu {

namespace detail {
void deleteTexture(GLuint id) {
  GlState::current().forgetTexture(id);
  glDeleteTextures(1, &id);
}
void deleteFramebuffer(GLuint id) {
  GlState::current().forgetFramebuffer(id);
  glDeleteFramebuffers(1, &id);
}
void deleteBuffer(GLuint id) {
  glDeleteBuffers(1, &id);
}
void deleteVertexArray(GLuint id) {
  GlState::current().forgetVertexArray(id);
  glDeleteVertexArrays(1, &id);
}
void deleteShader(GLuint id) {
  glDeleteShader(id);
}
void deleteProgram(GLuint id) {
  GlState::current().forgetProgram(id);
  glDeleteProgram(id);
}
// A query destroyed while running is ended first; otherwise activeTimeQuery would keep its name
// and block every later Query::begin().
void deleteQuery(GLuint id) {
  auto& state = GlState::current();
  if (state.activeTimeQuery == id) {
    glEndQuery(GL_TIME_ELAPSED);
    state.activeTimeQuery = 0;
  }
  glDeleteQueries(1, &id);
}
}  // namespace detail

Texture Texture::create() {
  GLuint id = 0;
  if (Context::shared().ok()) glGenTextures(1, &id);
  return Texture(id);
}

Texture Texture::rgba8(int width, int height, const void* pixels, PixelLayout layout,
                       int strideBytes) {
  Texture t = create();
  if (!t) return t;
  GlState::current().bindTexture(t.id());
  // The default minifying filter expects mipmaps, and a texture with only level 0 would be
  // incomplete under it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  t.setPixels(width, height, pixels, layout, strideBytes);
  return t;
}

void Texture::setPixels(int width, int height, const void* pixels, PixelLayout layout,
                        int strideBytes) {
  if (!*this || width <= 0 || height <= 0) return;
  GlState::current().bindTexture(id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL counts the row length in pixels, of 4 bytes here: a stride of 1024 bytes becomes 256. Zero
  // means rows are as wide as the image.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, strideBytes > 0 ? strideBytes / 4 : 0);
  // For nativeArgb32, BGRA with the reversed packed type reads each pixel as one 32-bit word with
  // alpha in the top byte, whatever the machine's byte order.
  if (layout == PixelLayout::rgba8)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels);
  // The row length is global GL state and would otherwise skew later uploads that assume tight
  // rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

Framebuffer Framebuffer::create() {
  GLuint id = 0;
  if (Context::shared().ok()) glGenFramebuffers(1, &id);
  return Framebuffer(id);
}

Buffer Buffer::create() {
  GLuint id = 0;
  if (Context::shared().ok()) glGenBuffers(1, &id);
  return Buffer(id);
}

void Buffer::setData(GLenum target, const void* data, size_t bytes, GLenum usage) {
  if (!*this) return;
  // For GL_ELEMENT_ARRAY_BUFFER this binding is stored in the vertex array bound at the time.
  glBindBuffer(target, id());
  glBufferData(target, GLsizeiptr(bytes), data, usage);
}

VertexArray VertexArray::create() {
  GLuint id = 0;
  if (Context::shared().ok()) glGenVertexArrays(1, &id);
  return VertexArray(id);
}

}  // namespace pg::gpu
