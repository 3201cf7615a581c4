#pragma once
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "platform/canvas/bitmap.h"
#include "platform/compositor/layer_content.h"
#include "platform/gpu/surface_frame.h"
#include "platform/gpu/surface_resources.h"
#include "platform/layers/gradient_layer.h"

namespace pg {

// One composited frame of a layer tree as plain data: what the compositor's CPU
// side makes of the tree at a time (transforms, opacities, trimmed strokes, text
// rasters, surface frames) and its GL side executes. Once handed to the GL side it
// is only read, so it can cross to the render thread; it is reused frame after
// frame (`clear()` keeps every capacity), so a steady frame allocates nothing.
//
//   main thread                              render thread (or inline)
//   LayerRecorder::record(tree, time) ──DrawList──▶ CompositorGl::execute ─▶ swap
//
// Pictures are referred to by key and version: the GL side uploads (or runs a
// surface frame) only when the version it holds differs, so a list that was
// skipped never leaves a stale texture behind.
struct DrawList {
  // One layout for every draw; strokes carry their colour (premultiplied), half
  // width in pixels and stencil reference per vertex so consecutive strokes can
  // share a draw call.
  struct Vertex {
    float x, y, u, v;
    float r = 0, g = 0, b = 0, a = 0;
    float halfWidth = 0, ref = 0;
  };

  struct Picture {
    uint64_t key = 0;  // the layer's id
    uint64_t version = 0;
    std::shared_ptr<const Bitmap> bitmap;
  };

  struct Surface {
    uint64_t key = 0;  // the layer's id
    uint64_t version = 0;
    std::shared_ptr<const gpu::SurfaceResources> resources;
    gpu::SurfaceFrame frame;
    int widthPx = 0;
    int heightPx = 0;
  };

  struct Clip {
    int x0, y0, x1, y1;
  };

  // A run of the list's vertices.
  struct Span {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  // Straight colours and where they sit, in pixels of the layer's own points.
  struct Gradient {
    int stopCount = 0;
    float stops[GradientLayer::kMaxStops * 4] = {};
    float locations[GradientLayer::kMaxStops] = {};
    int extend[2] = {};
    float start[2] = {};
    float end[2] = {};
  };

  // The kinds of op, each with only what it needs.
  struct LayerDraw {
    Span quad;
    float bounds[4] = {};
    float radius = 0;
    float borderWidth = 0;
    float background[4] = {};
    float border[4] = {};
    float opacity = 1;
    LayerContent content = LayerContent::none;
    // Into pictures (bitmap), surfaces (surface) or gradients, by content.
    int source = -1;
    float contentRect[4] = {};
    int clipContent = 0;
    // The bitmap covers `box` pixel for pixel: an opaque one can be copied.
    bool copyPicture = false;
    int box[4] = {};
  };
  struct StrokeDraw {
    Span span;
    float colour[4] = {};  // premultiplied
    float halfWidth = 0;   // pixels
    int ref = 0;           // stencil reference
  };
  struct FillDraw {
    Span fans;
    uint32_t coverFirst = 0;  // six vertices
    float colour[4] = {};     // premultiplied
    bool evenOdd = false;
    int box[4] = {};  // pixels: x0, y0, x1, y1
  };
  // From here on draw inside clips[clip], or anywhere when it is negative.
  struct ClipChange {
    int clip = -1;
  };
  struct ClearStencil {};
  // An opaque rectangle on whole pixels.
  struct ClearRect {
    float colour[4] = {};
    int box[4] = {};
  };
  using Op = std::variant<LayerDraw, StrokeDraw, FillDraw, ClipChange, ClearStencil, ClearRect>;

  void clear() {
    vertices.clear();
    segments.clear();
    ops.clear();
    clips.clear();
    gradients.clear();
    for (Picture& p : pictures) p.bitmap.reset();
    pictures.clear();
    surfaceCount = 0;
  }

  // Pixels of the frame.
  int widthPx = 0;
  // The share of their render scale the frame's surfaces were drawn at, for the
  // frame budget to weigh its cost by.
  double budgetScale = 1;
  int heightPx = 0;
  std::vector<Vertex> vertices;
  std::vector<float> segments;  // 8 floats per stroke segment
  std::vector<Op> ops;
  std::vector<Clip> clips;
  std::vector<Gradient> gradients;
  std::vector<Picture> pictures;
  // Surfaces in use are the first `surfaceCount`; the rest keep their capacity.
  std::vector<Surface> surfaces;
  size_t surfaceCount = 0;
};

// One lambda per kind of op, for std::visit over DrawList::Op.
template <class... Ts>
struct OpVisitor : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
OpVisitor(Ts...) -> OpVisitor<Ts...>;

}  // namespace pg
