#pragma once
#include <epoxy/gl.h>

#include "platform/compositor/compositor_gl.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/gpu/render_target.h"

namespace pg {

class Layer;

// Records a layer tree and executes it at once with the caller's device: for
// virtual time, headless captures and tests. The live desktop records on the
// main thread and executes on the render thread instead.
class Compositor {
 public:
  // `batchStrokes` false draws every stroke on its own even where the driver
  // could batch them (for comparing the two ways). `device` outlives it.
  explicit Compositor(gpu::Device& device, bool batchStrokes = true) : gl_(device, batchStrokes) {}

  // False when the GL programs could not be built (logged once); then nothing draws.
  bool ok() { return gl_.ok(); }
  void draw(Layer& root, double scale, const gpu::RenderTarget& target, double now);
  // Into any framebuffer (0: the current window surface) of that many pixels.
  void draw(Layer& root, double scale, GLuint framebuffer, int widthPx, int heightPx, double now);

  // When the running animations want their next frame (run-loop time).
  double nextFrameAt() const { return recorder_.nextFrameAt(); }

  struct Stats {
    uint64_t frames = 0;
    int layersDrawn = 0;
    int strokes = 0;
    int drawCalls = 0;
    int texturesCached = 0;
    uint64_t textRasters = 0;  // since construction
  };
  Stats stats() const;

 private:
  LayerRecorder recorder_;
  DrawList list_;
  CompositorGl gl_;
};

}  // namespace pg
