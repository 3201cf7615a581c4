#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/compositor/affine.h"
#include "platform/gpu/handles.h"
#include "platform/gpu/program.h"
#include "platform/gpu/render_target.h"
#include "platform/layers/layer.h"

namespace pg {

class Bitmap;
class GradientLayer;
class ShapeLayer;
class SurfaceLayer;
class TextLayer;

// Draws one layer tree (a display's content) with OpenGL, premultiplied alpha, at
// the display's scale, and tells its driver when a new frame is worth drawing.
// One compositor per tree: it remembers what it drew last. Needs the GL context
// current (gpu::Context) while drawing. Once a scene runs, a frame allocates no
// memory (buffers and caches are reused).
class Compositor {
 public:
  // `batchStrokes` false draws every stroke on its own even where the driver
  // could batch them (for comparing the two ways).
  explicit Compositor(bool batchStrokes = true);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // False when the GL programs could not be built (logged once); then nothing draws.
  bool ok();

  // Draws the tree into an offscreen target whose pixels cover the root's bounds
  // at `scale` pixels per point. `now` is the run loop's time (the clock the layer
  // times derive from).
  void draw(Layer& root, double scale, const gpu::RenderTarget& target, double now);
  // Into any framebuffer (0: the current window surface) of that many pixels.
  void draw(Layer& root, double scale, GLuint framebuffer, int widthPx, int heightPx, double now);

  // Whether something would look different from the last frame at `now`: the tree
  // changed, a surface was redrawn, or a running animation is due for its next
  // frame at its preferred rate. False while a Transaction is open, and while
  // nothing moves (a paused clock freezes every animation under it).
  bool frameDue(const Layer& root, double now) const;
  // Frames per second the running animations ask for (their highest preferred
  // rate); 0 when none runs.
  double preferredFrameRate(const Layer& root, double now) const;

  struct Stats {
    uint64_t frames = 0;
    int layersDrawn = 0;
    int strokes = 0;
    int drawCalls = 0;
    int texturesCached = 0;
    uint64_t textRasters = 0;  // since construction
  };
  const Stats& stats() const { return stats_; }

 private:
  // One layout for every draw; strokes carry their colour (premultiplied),
  // half width in pixels and stencil reference per vertex so that consecutive
  // strokes can go in one draw call.
  struct Vertex {
    float x, y, u, v;
    float r = 0, g = 0, b = 0, a = 0;
    float halfWidth = 0, ref = 0;
  };
  struct Op;
  struct CachedTexture {
    gpu::Texture texture;
    const void* source = nullptr;
    uint64_t version = 0;
    double scale = 0;
    double limit = 0;
    double widthPoints = 0;
    double heightPoints = 0;
    uint64_t usedFrame = 0;
  };
  struct Scan;

  bool setUp();
  void scan(const Layer& layer, double parentTime, double parentRate, Scan& s) const;
  void collect(Layer& layer, const Affine& parent, double parentTime, double parentRate,
               double parentOpacity, double scale);
  void emitQuad(const Layer& layer, const LayerValues& v, const Affine& world, double opacity);
  void emitShape(const ShapeLayer& shape, const LayerValues& v, const Affine& world,
                 double opacity);
  void pushClip(const LayerValues& v, const Affine& world);
  void popClip();
  GLuint textureFor(const Layer& layer, const Bitmap& bitmap, uint64_t version);
  GLuint textTexture(const TextLayer& text, double& widthPoints, double& heightPoints);
  void execute(GLuint framebuffer, int widthPx, int heightPx);
  // Attaches our stencil buffer, sized to the frame, to a framebuffer.
  void ensureStencil(GLuint framebuffer, int widthPx, int heightPx);

  bool triedSetUp_ = false;
  bool ok_ = false;
  gpu::Program layerProgram_;
  gpu::Program strokeProgram_;
  gpu::Program fillProgram_;
  struct LayerUniforms {
    GLint viewport, bounds, radius, borderWidth, background, border, opacity, content, contentRect,
        clipContent, texture, stops, locations, stopCount, start, end, extend;
  } lu_{};
  struct StrokeUniforms {
    GLint viewport, segments;
  } su_{};
  // Fragments set their own stencil reference: strokes batch into few draws.
  bool stencilExport_ = false;
  bool batchStrokes_ = true;
  struct FillUniforms {
    GLint viewport, colour;
  } fu_{};
  gpu::VertexArray vao_;
  gpu::Buffer vertexBuffer_;
  size_t vertexCapacity_ = 0;
  gpu::Buffer segmentBuffer_;
  gpu::Texture segmentTexture_;
  size_t segmentCapacity_ = 0;
  // Stencil for targets that have none of their own.
  GLuint stencil_ = 0;
  int stencilWidth_ = 0, stencilHeight_ = 0;
  gpu::Framebuffer stencilFramebuffer_;
  // A window surface without stencil draws here first and is blitted.
  gpu::RenderTarget offscreen_;

  // Per frame, reused.
  std::vector<Vertex> vertices_;
  std::vector<float> segments_;
  struct SegmentBox {
    double x0, y0, x1, y1;
  };
  std::vector<SegmentBox> segmentBoxes_;
  struct StrokeGroup {
    uint32_t first, end;  // segments of the stroke
  };
  std::vector<StrokeGroup> strokeGroups_;
  std::vector<Op> ops_;
  std::vector<int> clipStack_;  // indices into clips_
  struct Clip {
    int x0, y0, x1, y1;
  };
  std::vector<Clip> clips_;
  int strokeRef_ = 0;
  uint64_t frame_ = 0;
  std::unordered_map<uint64_t, CachedTexture> textures_;

  // What the last frame saw.
  bool drawn_ = false;
  uint64_t drawnChanges_ = 0;
  double drawnAt_ = 0;
  double nextDue_ = 0;
  Stats stats_;
};

}  // namespace pg
