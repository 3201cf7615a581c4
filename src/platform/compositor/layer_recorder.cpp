/*
 * Flattens a layer tree into a draw list for one frame and works out when the next frame is due.
 * Recording resets the per-frame state, then walks the tree depth first: a layer adds its
 * rectangle, then its shape, then its sublayers, so later ops paint over earlier ones. Time, rate,
 * opacity and transform travel down as arguments, while the target list, scale, clip stack and
 * stroke counter are shared members. The emitting methods write through the target list pointer,
 * so they work only during a recording. Ops refer to pictures, surfaces, gradients and clips by
 * index into that same list.
 */
#include "platform/compositor/layer_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "platform/canvas/bitmap.h"
#include "platform/compositor/tessellation.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/layer_time.h"
#include "platform/layers/shape_layer.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/text_layer.h"
#include "platform/layers/transaction.h"
#include "platform/log/log.h"

namespace pg {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// A frame asked for at `rate` may come this much early, so that a driver ticking
// at exactly that rate does not skip every other tick over rounding.
constexpr double kEarly = 0.002;

// Scales and rotates about the anchor, then moves the anchor onto the position. With bounds 0, 0,
// 100, 50, anchor 0.5, 0.5, position 200, 100, scale 2 and no rotation, the offset is 200 - 2 * 50
// = 100 and 100 - 2 * 25 = 50, so the layer covers 100..300 by 50..150.
Affine layerTransform(const LayerValues& v) {
  double c = std::cos(v.rotation) * v.scale, s = std::sin(v.rotation) * v.scale;
  Point anchor{v.bounds.x + v.anchorPoint.x * v.bounds.width,
               v.bounds.y + v.anchorPoint.y * v.bounds.height};
  return {c,
          s,
          -s,
          c,
          v.position.x - (c * anchor.x - s * anchor.y),
          v.position.y - (s * anchor.x + c * anchor.y)};
}

// The colour is clamped to 0..1 but the opacity is taken as given. Red 1 with alpha 0.5 at opacity
// 0.5 gives 0.25 for both red and alpha.
void premultiplied(Color c, double opacity, float out[4]) {
  double a = std::clamp(c.a, 0.0, 1.0) * opacity;
  out[0] = static_cast<float>(std::clamp(c.r, 0.0, 1.0) * a);
  out[1] = static_cast<float>(std::clamp(c.g, 0.0, 1.0) * a);
  out[2] = static_cast<float>(std::clamp(c.b, 0.0, 1.0) * a);
  out[3] = static_cast<float>(a);
}

// An empty rectangle still counts with its corner, so it can stretch the result.
Rect unite(Rect a, Rect b) {
  double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// The rectangle's corners under an unflipped, unrotated `world`, when both land
// on whole pixels.
bool onWholePixels(const Affine& world, const Rect& b, Point& p0, Point& p1) {
  // A quarter turn has a zero `a` and fails here too. On this return p0 and p1 are left as they
  // were, so they mean something only when the result is true.
  if (!world.axisAligned() || !(world.a > 0) || !(world.d > 0)) return false;
  p0 = world.apply({b.x, b.y});
  p1 = world.apply({b.maxX(), b.maxY()});
  auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-4; };
  return whole(p0.x) && whole(p0.y) && whole(p1.x) && whole(p1.y);
}

// Rounds rather than truncates, because a corner accepted as whole may sit just below its pixel:
// 99.99995 must become 100, not 99.
void pixelBox(Point p0, Point p1, int box[4]) {
  box[0] = static_cast<int>(std::round(p0.x));
  box[1] = static_cast<int>(std::round(p0.y));
  box[2] = static_cast<int>(std::round(p1.x));
  box[3] = static_cast<int>(std::round(p1.y));
}

void setContentRect(const Rect& r, DrawList::LayerDraw& op) {
  op.contentRect[0] = static_cast<float>(r.x);
  op.contentRect[1] = static_cast<float>(r.y);
  op.contentRect[2] = static_cast<float>(r.width);
  op.contentRect[3] = static_cast<float>(r.height);
}

}  // namespace

using LayerDraw = DrawList::LayerDraw;

LayerRecorder::LayerRecorder() = default;

LayerRecorder::~LayerRecorder() = default;

// --- Collecting a frame

void LayerRecorder::collect(Layer& l, const Affine& parent, double parentTime, double parentRate,
                            double parentOpacity, double scale) {
  // A hidden layer ends the walk for its whole subtree before any animation is looked at, so
  // nothing in it asks for another frame.
  if (l.hidden()) return;
  double t = childTime(parentTime, l.beginTime(), l.speed(), l.timeOffset());
  double rate = parentRate * l.speed();
  if (l.animationCount() > 0) {
    l.removeFinishedAnimations(t);
    // A layer whose time stands still needs no frames for its animations, and a zero rate could
    // not be divided by below.
    if (rate != 0) {
      Layer::AnimationDemand d = l.animationDemand(t);
      // A running animation that prefers 30 frames a second makes the next frame due 1/30 - 0.002,
      // about 0.031 seconds after this one. The earliest demand in the tree wins.
      if (d.running && d.rate.preferred > 0)
        nextDue_ = std::min(nextDue_, drawnAt_ + 1 / d.rate.preferred - kEarly);
      // The wait is in the layer's own time, and dividing by the accumulated rate turns it into
      // the caller's: 4 seconds away at rate 2 is due in 2. With a negative rate layer time runs
      // backwards and does not reach a later begin.
      if (rate > 0 && d.nextBegin < kInf)
        nextDue_ = std::min(nextDue_, drawnAt_ + (d.nextBegin - t) / rate);
    }
  }
  LayerValues v;
  l.presentationAt(t, v);
  double opacity = parentOpacity * v.opacity;
  // This comes after the animation demands above, so a layer that is transparent now can still ask
  // for the frame in which it fades in. Its sublayers are skipped, since their opacity is
  // multiplied by this one.
  if (opacity <= 0) return;
  Affine world = parent * layerTransform(v);
  stats_.layersDrawn++;
  emitQuad(l, v, world, opacity);
  if (l.kind() == Layer::Kind::shape)
    emitShape(static_cast<const ShapeLayer&>(l), v, world, opacity);
  bool clips = l.masksToBounds();
  // Pushed only after the layer's own rectangle and shape are emitted, so the clip bounds the
  // sublayers alone. The pop below must match it, or the clip would spill over to the siblings.
  if (clips) pushClip(v, world);
  for (const auto& c : l.sublayers()) collect(*c, world, t, rate, opacity, scale);
  if (clips) popClip();
}

// Appends on each call, without looking for an equal key, and returns the index an op stores as
// its source.
int LayerRecorder::addPicture(uint64_t key, uint64_t version,
                              const std::shared_ptr<const Bitmap>& bitmap) {
  list_->pictures.push_back({key, version, bitmap});
  return static_cast<int>(list_->pictures.size()) - 1;
}

// --- Layer rectangles

void LayerRecorder::emitQuad(const Layer& l, const LayerValues& v, const Affine& world,
                             double opacity) {
  LayerDraw op;
  Rect area = v.bounds;
  bool hasContent = false;
  if (l.kind() == Layer::Kind::surface) {
    hasContent = surfaceContent(static_cast<const SurfaceLayer&>(l), v.bounds, op);
  } else if (l.kind() == Layer::Kind::text) {
    hasContent = textContent(static_cast<const TextLayer&>(l), v.bounds, op);
  } else if (l.kind() == Layer::Kind::gradient) {
    hasContent = gradientContent(static_cast<const GradientLayer&>(l), v.bounds, op);
  }
  // Plain contents also stand in when the kind's own content has nothing to show, such as a
  // surface without a frame yet.
  if (!hasContent && l.contents()) hasContent = bitmapContent(l, v, world, opacity, op, area);
  bool background = v.backgroundColor.a > 0;
  bool border = v.borderWidth > 0 && v.borderColor.a > 0;
  if (!hasContent && !background && !border) return;
  if (area.width <= 0 || area.height <= 0) return;
  // Reaching this with neither content nor border means there is only a background. A refusal
  // leaves the list untouched, and the rectangle is then drawn as a quad.
  if (!hasContent && !border && emitClearRect(v, world, opacity)) return;

  const Rect& b = v.bounds;
  op.bounds[0] = static_cast<float>(b.x);
  op.bounds[1] = static_cast<float>(b.y);
  op.bounds[2] = static_cast<float>(b.width);
  op.bounds[3] = static_cast<float>(b.height);
  op.radius = static_cast<float>(v.cornerRadius);
  op.borderWidth = border ? static_cast<float>(v.borderWidth) : 0.f;
  // Opacity stays out of both colours because the op carries it separately; multiplying it in here
  // would apply it twice.
  premultiplied(v.backgroundColor, 1, op.background);
  premultiplied(v.borderColor, 1, op.border);
  op.opacity = static_cast<float>(opacity);
  // The quad covers `area`, which an overflowing picture may have widened, while op.bounds keeps
  // the layer's own rectangle for background and border.
  op.quad = tessellateLayerQuad(area, world, *list_);
  list_->ops.emplace_back(op);
}

bool LayerRecorder::surfaceContent(const SurfaceLayer& s, const Rect& b, LayerDraw& op) {
  PixelSize px = s.committedPixelSize(scale_);
  if (!s.hasFrame() || !s.resources() || px.width <= 0 || px.height <= 0) return false;
  // The vector may hold more slots than this frame uses; surfaceCount marks the used ones. Slots
  // are refilled in place, so each field set below must be written for every job.
  if (list_->surfaceCount == list_->surfaces.size()) list_->surfaces.emplace_back();
  DrawList::Surface& job = list_->surfaces[list_->surfaceCount];
  job.key = s.id();
  job.version = s.contentVersion();
  job.resources = s.resources();
  job.frame.assign(s.committedFrame());
  job.widthPx = px.width;
  job.heightPx = px.height;
  op.content = LayerContent::surface;
  op.source = static_cast<int>(list_->surfaceCount++);
  setContentRect(b, op);
  return true;
}

bool LayerRecorder::textContent(const TextLayer& text, const Rect& b, LayerDraw& op) {
  const TextRaster* raster = text.string().empty() ? nullptr : textRaster(text);
  if (!raster || !raster->bitmap) return false;
  const double w = raster->widthPoints, h = raster->heightPoints;
  double x = b.x;
  // A raster 60 wide in bounds of 100 starts 20 in when centred and 40 in when right aligned. A
  // wider one gets a negative offset and overhangs.
  if (text.alignment() == TextAlignment::center) x += (b.width - w) / 2;
  if (text.alignment() == TextAlignment::right) x += b.width - w;
  op.content = LayerContent::bitmap;
  // Text takes odd picture keys and layer contents even ones, so the two cannot collide for one
  // layer or between layers with different ids.
  op.source = addPicture(text.id() * 2 + 1, raster->version, raster->bitmap);
  setContentRect({x, b.maxY() - h, w, h}, op);
  op.clipContent = 1;
  return true;
}

bool LayerRecorder::gradientContent(const GradientLayer& g, const Rect& b, LayerDraw& op) {
  if (g.colors().empty()) return false;
  op.content = g.type() == GradientLayer::Type::axial ? LayerContent::axialGradient
                                                      : LayerContent::radialGradient;
  DrawList::Gradient& gradient = list_->gradients.emplace_back();
  // Stops beyond kMaxStops are dropped, which keeps the writes within the fixed number of stops.
  const size_t n = std::min(g.colors().size(), GradientLayer::kMaxStops);
  for (size_t i = 0; i < n; i++) {
    const Color& c = g.colors()[i];
    // Stop colours go in as they are, not premultiplied, unlike the background and border colours.
    gradient.stops[i * 4 + 0] = static_cast<float>(c.r);
    gradient.stops[i * 4 + 1] = static_cast<float>(c.g);
    gradient.stops[i * 4 + 2] = static_cast<float>(c.b);
    gradient.stops[i * 4 + 3] = static_cast<float>(c.a);
    gradient.locations[i] = static_cast<float>(g.location(i));
  }
  gradient.stopCount = static_cast<int>(n);
  gradient.extend[0] = g.drawsBeforeStart() ? 1 : 0;
  gradient.extend[1] = g.drawsAfterEnd() ? 1 : 0;
  // Start and end points are fractions of the bounds: 0.5 in bounds at x 10 and 200 wide gives
  // 110.
  gradient.start[0] = static_cast<float>(b.x + g.startPoint().x * b.width);
  gradient.start[1] = static_cast<float>(b.y + g.startPoint().y * b.height);
  gradient.end[0] = static_cast<float>(b.x + g.endPoint().x * b.width);
  gradient.end[1] = static_cast<float>(b.y + g.endPoint().y * b.height);
  op.source = static_cast<int>(list_->gradients.size()) - 1;
  return true;
}

// The layer's contents placed by its gravity; a picture that overflows an
// unclipped layer widens the area drawn.
bool LayerRecorder::bitmapContent(const Layer& l, const LayerValues& v, const Affine& world,
                                  double opacity, LayerDraw& op, Rect& area) {
  const Bitmap& bitmap = *l.contents();
  const Rect& b = v.bounds;
  if (bitmap.widthPx() <= 0 || bitmap.heightPx() <= 0 || b.width <= 0 || b.height <= 0)
    return false;
  Rect r = b;
  double iw = bitmap.widthPx(), ih = bitmap.heightPx();
  // A 200 by 100 bitmap in 100 by 100 bounds has ratios 0.5 and 1. Aspect fill takes 1 and
  // overhangs by 50 on the left and right; other gravities take 0.5 and leave 25 free above and
  // below.
  if (l.contentsGravity() != ContentsGravity::resize) {
    double sx = b.width / iw, sy = b.height / ih;
    double s = l.contentsGravity() == ContentsGravity::resizeAspectFill ? std::max(sx, sy)
                                                                        : std::min(sx, sy);
    r.width = iw * s;
    r.height = ih * s;
    r.x = b.x + (b.width - r.width) / 2;
    r.y = b.y + (b.height - r.height) / 2;
  }
  op.content = LayerContent::bitmap;
  op.source = addPicture(l.id() * 2, l.contentsVersion(), l.contents());
  setContentRect(r, op);
  op.clipContent = l.masksToBounds() ? 1 : 0;
  if (!op.clipContent) area = unite(area, r);
  // A picture that fills its square-cornered, unrotated layer pixel for pixel
  // (a backdrop) may be copied instead of shaded when it is opaque.
  Point p0, p1;
  // The bitmap must match in device pixels: bounds 960 wide at scale 2 need one 1920 wide. The
  // bitmap's own alpha is not examined here, so the flag vouches for the placement only.
  if (r == b && v.cornerRadius <= 0 && !(v.borderWidth > 0 && v.borderColor.a > 0) &&
      opacity >= 1 && onWholePixels(world, b, p0, p1) && std::round(p1.x - p0.x) == iw &&
      std::round(p1.y - p0.y) == ih) {
    op.copyPicture = true;
    pixelBox(p0, p1, op.box);
  }
  return true;
}

// An opaque plain rectangle on whole pixels (a display's content, a solid
// backdrop) is a clear of that rectangle: no shading at all.
bool LayerRecorder::emitClearRect(const LayerValues& v, const Affine& world, double opacity) {
  if (!(v.backgroundColor.a >= 1 && opacity >= 1 && v.cornerRadius <= 0)) return false;
  Point p0, p1;
  if (!onWholePixels(world, v.bounds, p0, p1)) return false;
  DrawList::ClearRect clear;
  premultiplied(v.backgroundColor, 1, clear.colour);
  pixelBox(p0, p1, clear.box);
  list_->ops.emplace_back(clear);
  return true;
}

// --- Shapes

void LayerRecorder::emitShape(const ShapeLayer& shape, const LayerValues& v, const Affine& world,
                              double opacity) {
  if (shape.path().empty()) return;
  // The fill goes first so that the stroke lies on top of it.
  if (v.fillColor.a > 0) emitFill(shape, v.fillColor, world, opacity);
  if (v.strokeColor.a <= 0 || v.lineWidth <= 0) return;
  emitStroke(shape, v, world, opacity);
}

void LayerRecorder::emitFill(const ShapeLayer& shape, Color colour, const Affine& world,
                             double opacity) {
  DrawList::FillDraw op;
  op.evenOdd = shape.fillRule() == FillRule::evenOdd;
  // Fills and strokes have the opacity multiplied into their colour, where layer rectangles carry
  // it apart.
  premultiplied(colour, opacity, op.colour);
  if (tessellateFill(shape.path(), world, *list_, op)) list_->ops.emplace_back(op);
}

void LayerRecorder::emitStroke(const ShapeLayer& shape, const LayerValues& v, const Affine& world,
                               double opacity) {
  const TrimmedPath& trimmed = shape.trimmed(v.strokeStart, v.strokeEnd);
  if (trimmed.runs.empty()) return;
  // Each stroke marks the pixels it painted with its own stencil value; after
  // 255 of them the stencil is cleared.
  if (++strokeRef_ > 255) {
    list_->ops.emplace_back(DrawList::ClearStencil{});
    // Values run from 1 to 255, so the 256th stroke of a frame clears first and is 1 again. Zero
    // is never handed out.
    strokeRef_ = 1;
  }
  DrawList::StrokeDraw op;
  premultiplied(v.strokeColor, opacity, op.colour);
  double half = v.lineWidth * 0.5 * world.scaleFactor();
  op.halfWidth = static_cast<float>(half);
  op.ref = strokeRef_;
  strokes_.tessellate(trimmed, world, shape.lineCap(), half, *list_, op);
  if (op.span.count == 0) return;
  stats_.strokes++;
  list_->ops.emplace_back(op);
}

// --- Clips

void LayerRecorder::pushClip(const LayerValues& v, const Affine& world) {
  // Under rotation the clip is the upright box around the four turned corners, rounded outward to
  // whole pixels.
  const Rect& b = v.bounds;
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  for (Point c :
       {Point{b.x, b.y}, Point{b.maxX(), b.y}, Point{b.maxX(), b.maxY()}, Point{b.x, b.maxY()}}) {
    Point p = world.apply(c);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  DrawList::Clip c{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                   static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))};
  if (!clipStack_.empty()) {
    // The top of the stack was already cut by the clips beneath it, so one intersection is enough:
    // 10..50 within 30..80 leaves 30..50. The reference must not be used after the push below,
    // which may move the vector's elements.
    const DrawList::Clip& o = list_->clips[static_cast<size_t>(clipStack_.back())];
    c = {std::max(c.x0, o.x0), std::max(c.y0, o.y0), std::min(c.x1, o.x1), std::min(c.y1, o.y1)};
  }
  list_->clips.push_back(c);
  clipStack_.push_back(static_cast<int>(list_->clips.size() - 1));
  list_->ops.emplace_back(DrawList::ClipChange{clipStack_.back()});
}

// Only the stack shrinks; the clip stays in the list because recorded ops refer to it by index.
// Index -1 means no clip.
void LayerRecorder::popClip() {
  clipStack_.pop_back();
  list_->ops.emplace_back(DrawList::ClipChange{clipStack_.empty() ? -1 : clipStack_.back()});
}

// --- Recording

void LayerRecorder::record(Layer& root, double scale, int w, int h, double now, DrawList& list) {
  // Cleared before the checks, so a bad size or scale yields an empty list rather than the last
  // frame's. The due time and statistics then keep their earlier values.
  list.clear();
  list.widthPx = w;
  list.heightPx = h;
  if (w <= 0 || h <= 0 || !std::isfinite(scale) || scale <= 0) return;
  frame_++;
  // The frame and text raster counts run on across frames, while the other two restart.
  stats_ = {stats_.frames + 1, 0, 0, stats_.textRasters};
  drawnAt_ = now;
  nextDue_ = kInf;
  strokeRef_ = 0;
  clipStack_.clear();
  scale_ = scale;
  list_ = &list;
  // The root transform turns layer units into pixels, so everything below it is recorded in
  // pixels.
  collect(root, Affine::scaling(scale), now, 1, 1, scale);
  list_ = nullptr;
  // Must follow the walk: rasters not marked with this frame's number, such as those of removed
  // text layers, are dropped here.
  std::erase_if(texts_, [&](const auto& e) { return e.second.usedFrame != frame_; });
  drawn_ = true;
}

}  // namespace pg
