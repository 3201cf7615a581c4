#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <utility>

#include "platform/image/image.h"

namespace pg::gpu {

class Device;

namespace detail {
void deleteTexture(Device& device, GLuint id);
void deleteFramebuffer(Device& device, GLuint id);
void deleteBuffer(Device& device, GLuint id);
void deleteVertexArray(Device& device, GLuint id);
void deleteShader(Device& device, GLuint id);
void deleteProgram(Device& device, GLuint id);
void deleteQuery(Device& device, GLuint id);
}  // namespace detail

// Owns one GL object name of a device's context; move-only; deletes the object in
// that context when destroyed. Zero is "no object".
template <void (*Delete)(Device&, GLuint)>
class GlObject {
 public:
  GlObject() = default;
  GlObject(Device& device, GLuint id) : device_(id != 0 ? &device : nullptr), id_(id) {}
  GlObject(GlObject&& other) noexcept
      : device_(std::exchange(other.device_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  GlObject& operator=(GlObject&& other) noexcept {
    if (this != &other) {
      reset();
      device_ = std::exchange(other.device_, nullptr);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  GlObject(const GlObject&) = delete;
  GlObject& operator=(const GlObject&) = delete;
  ~GlObject() { reset(); }

  GLuint id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  // The device the object belongs to; null when there is no object.
  Device* device() const { return device_; }
  void reset() {
    if (id_ != 0) Delete(*device_, std::exchange(id_, 0));
    device_ = nullptr;
  }
  // Hands the name over without deleting it.
  GLuint release() {
    device_ = nullptr;
    return std::exchange(id_, 0);
  }

 private:
  Device* device_ = nullptr;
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
  // Every create() makes nothing (an empty handle) when the device is not ok.
  static Texture create(Device& device);
  // An RGBA8 texture with linear filtering and clamped edges; `pixels` may be null
  // (contents undefined) and rows are `strideBytes` apart (0: tightly packed).
  static Texture rgba8(Device& device, int width, int height, const void* pixels = nullptr,
                       PixelLayout layout = PixelLayout::rgba8, int strideBytes = 0);
  static Texture fromImage(Device& device, const Image& image) {
    return rgba8(device, image.width, image.height, image.rgba.data());
  }
  // Replaces size and contents (binds the texture on unit 0).
  void setPixels(int width, int height, const void* pixels, PixelLayout layout,
                 int strideBytes = 0);
};

class Framebuffer : public GlObject<&detail::deleteFramebuffer> {
 public:
  using GlObject::GlObject;
  static Framebuffer create(Device& device);
};

class Buffer : public GlObject<&detail::deleteBuffer> {
 public:
  using GlObject::GlObject;
  static Buffer create(Device& device);
  // Binds to `target` and replaces the contents (usage GL_DYNAMIC_DRAW by default).
  void setData(GLenum target, const void* data, size_t bytes, GLenum usage = GL_DYNAMIC_DRAW);
};

class VertexArray : public GlObject<&detail::deleteVertexArray> {
 public:
  using GlObject::GlObject;
  static VertexArray create(Device& device);
};

}  // namespace pg::gpu
