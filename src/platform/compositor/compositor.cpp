/*
 * Records a layer tree into one reused draw list and executes it at once through OpenGL, sized by
 * the target or the caller's pixel counts; its statistics join the recorder's counters with those
 * of the GL side.
 */
#include "platform/compositor/compositor.h"

namespace pg {

void Compositor::draw(Layer& root, double scale, const gpu::RenderTarget& target, double now) {
  if (!target.ok() || !ok()) return;
  recorder_.record(root, scale, target.width(), target.height(), now, list_);
  gl_.execute(list_, target);
}

void Compositor::draw(Layer& root, double scale, GLuint framebuffer, int w, int h, double now) {
  if (!ok()) return;
  recorder_.record(root, scale, w, h, now, list_);
  gl_.execute(list_, framebuffer);
}

Compositor::Stats Compositor::stats() const {
  const LayerRecorder::Stats& r = recorder_.stats();
  const CompositorGl::Stats& g = gl_.stats();
  return {r.frames, r.layersDrawn, r.strokes, g.drawCalls, g.texturesCached, r.textRasters};
}

}  // namespace pg
