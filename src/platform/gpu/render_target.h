#pragma once
#include <epoxy/gl.h>

#include "platform/gpu/handles.h"
#include "platform/image/image.h"

namespace pg::gpu {

// An offscreen framebuffer with one RGBA8 colour texture (linear filtering, clamped
// edges). GL's y points up: row 0 of the texture is the bottom of the picture.
class RenderTarget {
 public:
  RenderTarget() = default;
  // Not ok() when a side is not positive, exceeds the driver's limit, or GL refuses.
  RenderTarget(Device& device, int width, int height);

  bool ok() const { return bool(framebuffer_); }
  int width() const { return width_; }
  int height() const { return height_; }
  const Texture& texture() const { return texture_; }
  GLuint framebuffer() const { return framebuffer_.id(); }

  // Binds the framebuffer and sets the viewport to the whole target.
  void bind() const;
  // The pixels as stored (premultiplied when drawn with premultiplied blending), top row
  // first; empty when not ok. Leaves the target bound.
  Image readPixels() const;

 private:
  int width_ = 0;
  int height_ = 0;
  Texture texture_;
  Framebuffer framebuffer_;
};

}  // namespace pg::gpu
