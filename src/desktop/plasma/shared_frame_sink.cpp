/*
 * Gives the render thread an offscreen target as large as the current buffer set and copies each
 * finished picture into a claimed buffer. makeCurrent picks the size before drawing and present
 * reads the pixels back afterwards; the set may change between the two.
 */
#include "desktop/plasma/shared_frame_sink.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace pg::plasma {

SharedFrameSink::SharedFrameSink(gpu::Device& device, std::shared_ptr<FrameExchange> exchange)
    : device_(device), exchange_(std::move(exchange)) {}

bool SharedFrameSink::makeCurrent() {
  if (!device_.makeCurrent()) return false;
  const auto set = exchange_->current();
  // Until the plugin said its size, a small picture keeps the window drawable.
  const int w = set ? set->width : 1, h = set ? set->height : 1;
  if (!target_.ok() || target_.width() != w || target_.height() != h) {
    target_ = gpu::RenderTarget(device_, w, h);
    if (!target_.ok()) return false;
  }
  target_.bind();
  return true;
}

bool SharedFrameSink::present(const DrawList::Clip*) {
  FrameExchange::Claim claim = exchange_->claim();
  if (!claim) {
    skipped_++;
    exchange_->skip();
    return true;
  }
  FrameExchange::Buffers& set = *claim.set;
  device_.state().bindFramebuffer(target_.framebuffer());
  // Reads only what both have: a 1x1 target against a new 800x600 set copies one pixel and
  // overruns neither.
  const int w = std::min(set.width, target_.width());
  const int h = std::min(set.height, target_.height());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // GL counts the row length in pixels of 4 bytes: a stride of 7680 is 1920.
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(set.stride / 4));
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, set.memory[claim.index].data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  exchange_->finish(claim);
  handedOver_++;
  return true;
}

}  // namespace pg::plasma
