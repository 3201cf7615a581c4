#include "desktop/plasma/shared_frame_sink.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"

namespace pg::plasma {

SharedFrameSink::SharedFrameSink(std::shared_ptr<FrameExchange> exchange)
    : exchange_(std::move(exchange)) {}

bool SharedFrameSink::makeCurrent() {
  if (!gpu::Context::shared().makeCurrent()) return false;
  const auto set = exchange_->current();
  // Until the plugin said its size, a small picture keeps the window drawable.
  const int w = set ? set->width : 1, h = set ? set->height : 1;
  if (!target_.ok() || target_.width() != w || target_.height() != h) {
    target_ = gpu::RenderTarget(w, h);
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
  auto& gl = gpu::GlState::current();
  gl.bindFramebuffer(target_.framebuffer());
  const int w = std::min(set.width, target_.width());
  const int h = std::min(set.height, target_.height());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, GLint(set.stride / 4));
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, set.memory[claim.index].data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  exchange_->finish(claim);
  handedOver_++;
  return true;
}

}  // namespace pg::plasma
