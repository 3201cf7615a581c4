#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/compositor/affine.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/tessellation.h"
#include "platform/layers/layer.h"

namespace pg {

class Bitmap;
class GradientLayer;
class ShapeLayer;
class SurfaceLayer;
class TextLayer;

// Turns one layer tree (a display's content) at a time into a DrawList on the
// main thread: transforms, opacities, trimmed stroke geometry, text rasters and
// the surfaces' frames; and tells its driver when a new frame is worth drawing.
// One recorder per tree: it remembers what it recorded last. It touches no GL;
// CompositorGl executes what it records. Once a scene runs, a frame allocates no
// memory.
class LayerRecorder {
 public:
  LayerRecorder();
  ~LayerRecorder();
  LayerRecorder(const LayerRecorder&) = delete;
  LayerRecorder& operator=(const LayerRecorder&) = delete;

  // The tree at `now` (the run loop's time) at `scale` pixels per point, for a
  // frame of widthPx × heightPx pixels.
  void record(Layer& root, double scale, int widthPx, int heightPx, double now, DrawList& list);

  // When the running animations want their next frame (run-loop time); infinity
  // when nothing under the tree moves by itself.
  double nextFrameAt() const { return drawn_ ? nextDue_ : 0; }

  struct Stats {
    uint64_t frames = 0;
    int layersDrawn = 0;
    int strokes = 0;
    uint64_t textRasters = 0;  // since construction
  };
  const Stats& stats() const { return stats_; }

 private:
  struct TextRaster {
    std::shared_ptr<const Bitmap> bitmap;
    const void* source = nullptr;
    uint64_t textVersion = 0;
    uint64_t version = 0;
    double scale = 0;
    double limit = 0;
    double widthPoints = 0;
    double heightPoints = 0;
    uint64_t usedFrame = 0;
  };
  void collect(Layer& layer, const Affine& parent, double parentTime, double parentRate,
               double parentOpacity, double scale);
  void emitQuad(const Layer& layer, const LayerValues& v, const Affine& world, double opacity);
  // A layer's content into `op`; false when it has none to show.
  bool surfaceContent(const SurfaceLayer& surface, const Rect& bounds, DrawList::LayerDraw& op);
  bool textContent(const TextLayer& text, const Rect& bounds, DrawList::LayerDraw& op);
  bool gradientContent(const GradientLayer& gradient, const Rect& bounds, DrawList::LayerDraw& op);
  bool bitmapContent(const Layer& layer, const LayerValues& v, const Affine& world, double opacity,
                     DrawList::LayerDraw& op, Rect& area);
  // False when the layer is no opaque rectangle on whole pixels.
  bool emitClearRect(const LayerValues& v, const Affine& world, double opacity);
  void emitShape(const ShapeLayer& shape, const LayerValues& v, const Affine& world,
                 double opacity);
  void emitFill(const ShapeLayer& shape, Color colour, const Affine& world, double opacity);
  void emitStroke(const ShapeLayer& shape, const LayerValues& v, const Affine& world,
                  double opacity);
  void pushClip(const LayerValues& v, const Affine& world);
  void popClip();
  int addPicture(uint64_t key, uint64_t version, const std::shared_ptr<const Bitmap>& bitmap);
  const TextRaster* textRaster(const TextLayer& text);

  DrawList* list_ = nullptr;  // while recording
  double scale_ = 1;
  StrokeTessellator strokes_;
  std::vector<int> clipStack_;  // indices into the list's clips
  int strokeRef_ = 0;
  uint64_t frame_ = 0;
  uint64_t textVersions_ = 0;
  std::unordered_map<uint64_t, TextRaster> texts_;

  // What the last frame saw.
  bool drawn_ = false;
  double drawnAt_ = 0;
  double nextDue_ = 0;
  Stats stats_;
};

}  // namespace pg
