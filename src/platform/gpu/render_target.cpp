/*
 * Builds a texture-backed framebuffer, makes it the current drawing target and copies its pixels
 * back to memory. The constructor works on local objects and fills the members only once GL
 * reports the framebuffer complete, so ok() stands for the whole setup. bind() and readPixels()
 * depend on that and make the context current themselves before touching GL.
 */
#include "platform/gpu/render_target.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gpu/device.h"
#include "platform/log/log.h"

namespace pg::gpu {

RenderTarget::RenderTarget(Device& device, int width, int height) {
  if (!device.makeCurrent()) return;
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
    log("gpu: no render target of " + std::to_string(width) + "x" + std::to_string(height) +
        " pixels (limit " + std::to_string(maxSize) + ")");
    return;
  }
  Texture texture = Texture::rgba8(device, width, height);
  Framebuffer framebuffer = Framebuffer::create(device);
  auto& state = device.state();
  state.bindFramebuffer(framebuffer.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.id(), 0);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Unbound before the local framebuffer goes out of scope on return, so the tracked state does
    // not keep naming it.
    state.bindFramebuffer(0);
    log("gpu: render target " + std::to_string(width) + "x" + std::to_string(height) +
        " incomplete (status " + std::to_string(status) + ")");
    return;
  }
  width_ = width;
  height_ = height;
  texture_ = std::move(texture);
  framebuffer_ = std::move(framebuffer);
}

void RenderTarget::bind() const {
  if (!ok() || !framebuffer_.device()->makeCurrent()) return;
  auto& state = framebuffer_.device()->state();
  state.bindFramebuffer(framebuffer_.id());
  state.viewport(0, 0, width_, height_);
}

Image RenderTarget::readPixels() const {
  if (!ok() || !framebuffer_.device()->makeCurrent()) return Image();
  Image image = Image::blank(width_, height_);
  if (image.empty()) return image;
  framebuffer_.device()->state().bindFramebuffer(framebuffer_.id());
  // Rows are width × 4 bytes, a multiple of 4, so these settings give tightly packed rows that
  // fill the image exactly.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  // GL hands out the bottom row first.
  size_t row = size_t(width_) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from the outside in: with height 5, rows 0 and 4, then 1 and 3, while row 2 stays.
  for (int y = 0; y < height_ / 2; ++y) {
    uint8_t* a = image.rgba.data() + size_t(y) * row;
    uint8_t* b = image.rgba.data() + size_t(height_ - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return image;
}

}  // namespace pg::gpu
