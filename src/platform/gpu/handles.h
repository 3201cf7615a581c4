#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <utility>

#include "platform/image/image.h"

namespace pg::gpu {

namespace detail {
void deleteTexture(GLuint id);
void deleteFramebuffer(GLuint id);
void deleteBuffer(GLuint id);
void deleteVertexArray(GLuint id);
void deleteShader(GLuint id);
void deleteProgram(GLuint id);
void deleteQuery(GLuint id);
}  // namespace detail

// Owns one GL object name; move-only; deletes the object (with the context current) when
// destroyed. Zero is "no object".
template <void (*Delete)(GLuint)>
class GlObject {
 public:
  GlObject() = default;
  explicit GlObject(GLuint id) : id_(id) {}
  GlObject(GlObject&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;
  ~GlObject() { reset(); }

  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0) Delete(std::exchange(id_, 0));
  }
  // Hands the name over without deleting it.
  GLuint release() { return std::exchange(id_, 0); }

 private:
  GLuint id_ = 0;
};

// How the bytes handed to a texture are laid out.
enum class PixelLayout : uint8_t {
  rgba8,        // R, G, B, A bytes (pg::Image)
  nativeArgb32  // 32-bit 0xAARRGGBB words in machine order (Cairo image surfaces)
};

class Texture : public GlObject<&detail::deleteTexture> {
 public:
  using GlObject::GlObject;
  static Texture create();
  // An RGBA8 texture with linear filtering and clamped edges; `pixels` may be null
  // (contents undefined) and rows are `strideBytes` apart (0: tightly packed).
  static Texture rgba8(int width, int height, const void* pixels = nullptr,
                       PixelLayout layout = PixelLayout::rgba8, int strideBytes = 0);
  static Texture fromImage(const Image& image) {
    return rgba8(image.width, image.height, image.rgba.data());
  }
  // Replaces size and contents (binds the texture on unit 0).
  void setPixels(int width, int height, const void* pixels, PixelLayout layout,
                 int strideBytes = 0);
};

class Framebuffer : public GlObject<&detail::deleteFramebuffer> {
 public:
  using GlObject::GlObject;
  static Framebuffer create();
};

class Buffer : public GlObject<&detail::deleteBuffer> {
 public:
  using GlObject::GlObject;
  static Buffer create();
  // Binds to `target` and replaces the contents (usage GL_DYNAMIC_DRAW by default).
  void setData(GLenum target, const void* data, size_t bytes, GLenum usage = GL_DYNAMIC_DRAW);
};

class VertexArray : public GlObject<&detail::deleteVertexArray> {
 public:
  using GlObject::GlObject;
  static VertexArray create();
};

}  // namespace pg::gpu
