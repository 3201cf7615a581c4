#pragma once
#include <memory>

#include "desktop/plasma/frame_exchange.h"
#include "platform/compositor/render_thread.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"

namespace pg::plasma {

// Where the render thread draws a Plasma screen's frames: an offscreen picture of
// the plugin's size, read back into a free shared buffer after each frame (the
// one copy on software GL, straight into the memory plasmashell maps). While the
// plugin holds both buffers the frame stays in the picture and the next one
// carries it. Render thread only, like every FrameSink.
class SharedFrameSink : public FrameSink {
 public:
  // `device` is the render thread's and outlives the sink.
  SharedFrameSink(gpu::Device& device, std::shared_ptr<FrameExchange> exchange);

  bool makeCurrent() override;
  uint32_t framebuffer() override { return target_.framebuffer(); }
  bool present(const DrawList::Clip* damage) override;

  // Frames read back into a buffer, and frames skipped for want of one.
  uint64_t handedOver() const { return handedOver_; }
  uint64_t skipped() const { return skipped_; }

 private:
  gpu::Device& device_;
  std::shared_ptr<FrameExchange> exchange_;
  gpu::RenderTarget target_;
  uint64_t handedOver_ = 0;
  uint64_t skipped_ = 0;
};

}  // namespace pg::plasma
