#include "platform/compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "platform/canvas/bitmap.h"
#include "platform/compositor/compositor_gl.h"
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
// Up to this many segments a stroke's segments are checked pairwise for overlap.
constexpr size_t kMaxPairwiseSegments = 512;
// At most this many short segments share one quad.
constexpr size_t kMaxGroupedSegments = 16;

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

void premultiplied(Color c, double opacity, float out[4]) {
  double a = std::clamp(c.a, 0.0, 1.0) * opacity;
  out[0] = static_cast<float>(std::clamp(c.r, 0.0, 1.0) * a);
  out[1] = static_cast<float>(std::clamp(c.g, 0.0, 1.0) * a);
  out[2] = static_cast<float>(std::clamp(c.b, 0.0, 1.0) * a);
  out[3] = static_cast<float>(a);
}

Rect unite(Rect a, Rect b) {
  double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

}  // namespace

using Vertex = DrawList::Vertex;
using Op = DrawList::Op;

Compositor::Compositor(bool batchStrokes) : batchStrokes_(batchStrokes) {}

Compositor::~Compositor() = default;

bool Compositor::ok() {
  if (!gl_) gl_ = std::make_unique<CompositorGl>(batchStrokes_);
  return gl_->ok();
}

// --- Collecting a frame

void Compositor::collect(Layer& l, const Affine& parent, double pt, double prate, double pop,
                         double scale) {
  if (l.hidden()) return;
  double t = childTime(pt, l.beginTime(), l.speed(), l.timeOffset());
  double rate = prate * l.speed();
  if (l.animationCount() > 0) {
    l.removeFinishedAnimations(t);
    if (rate != 0) {
      Layer::AnimationDemand d = l.animationDemand(t);
      if (d.running && d.rate.preferred > 0)
        nextDue_ = std::min(nextDue_, drawnAt_ + 1 / d.rate.preferred - kEarly);
      if (rate > 0 && d.nextBegin < kInf)
        nextDue_ = std::min(nextDue_, drawnAt_ + (d.nextBegin - t) / rate);
    }
  }
  LayerValues v;
  l.presentationAt(t, v);
  double opacity = pop * v.opacity;
  if (opacity <= 0) return;
  Affine world = parent * layerTransform(v);
  stats_.layersDrawn++;
  emitQuad(l, v, world, opacity);
  if (l.kind() == Layer::Kind::shape)
    emitShape(static_cast<const ShapeLayer&>(l), v, world, opacity);
  bool clips = l.masksToBounds();
  if (clips) pushClip(v, world);
  for (const auto& c : l.sublayers()) collect(*c, world, t, rate, opacity, scale);
  if (clips) popClip();
}

int Compositor::addPicture(uint64_t key, uint64_t version,
                           const std::shared_ptr<const Bitmap>& bitmap) {
  list_->pictures.push_back({key, version, bitmap});
  return static_cast<int>(list_->pictures.size()) - 1;
}

void Compositor::emitQuad(const Layer& l, const LayerValues& v, const Affine& world,
                          double opacity) {
  Op op;
  op.kind = Op::Kind::layer;
  const Rect& b = v.bounds;
  Rect area = b;
  bool hasContent = false;
  if (l.kind() == Layer::Kind::surface) {
    const auto& s = static_cast<const SurfaceLayer&>(l);
    PixelSize px = s.pixelSize(scale_);
    if (s.hasFrame() && s.resources() && px.width > 0 && px.height > 0) {
      if (list_->surfaceCount == list_->surfaces.size()) list_->surfaces.emplace_back();
      DrawList::Surface& job = list_->surfaces[list_->surfaceCount];
      job.key = s.id();
      job.version = s.contentVersion();
      job.resources = s.resources();
      job.frame.assign(s.committedFrame());
      job.widthPx = px.width;
      job.heightPx = px.height;
      op.content = LayerContent::surface;
      op.picture = static_cast<int>(list_->surfaceCount++);
      op.contentRect[0] = static_cast<float>(b.x);
      op.contentRect[1] = static_cast<float>(b.y);
      op.contentRect[2] = static_cast<float>(b.width);
      op.contentRect[3] = static_cast<float>(b.height);
      hasContent = true;
    }
  } else if (l.kind() == Layer::Kind::text) {
    const auto& text = static_cast<const TextLayer&>(l);
    const TextRaster* raster = text.string().empty() ? nullptr : textRaster(text);
    if (raster && raster->bitmap) {
      const double w = raster->widthPoints, h = raster->heightPoints;
      double x = b.x;
      if (text.alignment() == TextAlignment::center) x += (b.width - w) / 2;
      if (text.alignment() == TextAlignment::right) x += b.width - w;
      op.content = LayerContent::bitmap;
      op.picture = addPicture(text.id() * 2 + 1, raster->version, raster->bitmap);
      op.contentRect[0] = static_cast<float>(x);
      op.contentRect[1] = static_cast<float>(b.maxY() - h);
      op.contentRect[2] = static_cast<float>(w);
      op.contentRect[3] = static_cast<float>(h);
      op.clipContent = 1;
      hasContent = true;
    }
  } else if (l.kind() == Layer::Kind::gradient) {
    const auto& g = static_cast<const GradientLayer&>(l);
    if (!g.colors().empty()) {
      op.content = g.type() == GradientLayer::Type::axial ? LayerContent::axialGradient
                                                          : LayerContent::radialGradient;
      const size_t n = std::min(g.colors().size(), GradientLayer::kMaxStops);
      for (size_t i = 0; i < n; i++) {
        const Color& c = g.colors()[i];
        op.stops[i * 4 + 0] = static_cast<float>(c.r);
        op.stops[i * 4 + 1] = static_cast<float>(c.g);
        op.stops[i * 4 + 2] = static_cast<float>(c.b);
        op.stops[i * 4 + 3] = static_cast<float>(c.a);
        op.locations[i] = static_cast<float>(g.location(i));
      }
      op.stopCount = static_cast<int>(n);
      op.extend[0] = g.drawsBeforeStart() ? 1 : 0;
      op.extend[1] = g.drawsAfterEnd() ? 1 : 0;
      op.start[0] = static_cast<float>(b.x + g.startPoint().x * b.width);
      op.start[1] = static_cast<float>(b.y + g.startPoint().y * b.height);
      op.end[0] = static_cast<float>(b.x + g.endPoint().x * b.width);
      op.end[1] = static_cast<float>(b.y + g.endPoint().y * b.height);
      hasContent = true;
    }
  }
  if (!hasContent && l.contents()) {
    const Bitmap& bitmap = *l.contents();
    if (bitmap.widthPx() > 0 && bitmap.heightPx() > 0 && b.width > 0 && b.height > 0) {
      Rect r = b;
      double iw = bitmap.widthPx(), ih = bitmap.heightPx();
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
      op.picture = addPicture(l.id() * 2, l.contentsVersion(), l.contents());
      op.contentRect[0] = static_cast<float>(r.x);
      op.contentRect[1] = static_cast<float>(r.y);
      op.contentRect[2] = static_cast<float>(r.width);
      op.contentRect[3] = static_cast<float>(r.height);
      op.clipContent = l.masksToBounds() ? 1 : 0;
      if (!op.clipContent) area = unite(area, r);
      hasContent = true;
      // A picture that fills its square-cornered, unrotated layer pixel for pixel
      // (a backdrop) may be copied instead of shaded when it is opaque.
      if (r == b && v.cornerRadius <= 0 && !(v.borderWidth > 0 && v.borderColor.a > 0) &&
          opacity >= 1 && world.axisAligned() && world.a > 0 && world.d > 0) {
        Point p0 = world.apply({b.x, b.y}), p1 = world.apply({b.maxX(), b.maxY()});
        auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-4; };
        if (whole(p0.x) && whole(p0.y) && whole(p1.x) && whole(p1.y) &&
            std::round(p1.x - p0.x) == iw && std::round(p1.y - p0.y) == ih) {
          op.copyPicture = true;
          op.box[0] = static_cast<int>(std::round(p0.x));
          op.box[1] = static_cast<int>(std::round(p0.y));
          op.box[2] = static_cast<int>(std::round(p1.x));
          op.box[3] = static_cast<int>(std::round(p1.y));
        }
      }
    }
  }
  bool background = v.backgroundColor.a > 0;
  bool border = v.borderWidth > 0 && v.borderColor.a > 0;
  if (!hasContent && !background && !border) return;
  if (area.width <= 0 || area.height <= 0) return;

  // An opaque plain rectangle on whole pixels (a display's content, a solid
  // backdrop) is a clear of that rectangle: no shading at all.
  if (!hasContent && !border && v.backgroundColor.a >= 1 && opacity >= 1 && (v.cornerRadius <= 0) &&
      world.axisAligned() && world.a > 0 && world.d > 0) {
    Point p0 = world.apply({b.x, b.y}), p1 = world.apply({b.maxX(), b.maxY()});
    auto whole = [](double x) { return std::abs(x - std::round(x)) < 1e-4; };
    if (whole(p0.x) && whole(p0.y) && whole(p1.x) && whole(p1.y)) {
      Op clear;
      clear.kind = Op::Kind::clearRect;
      premultiplied(v.backgroundColor, 1, clear.colour);
      clear.box[0] = static_cast<int>(std::round(p0.x));
      clear.box[1] = static_cast<int>(std::round(p0.y));
      clear.box[2] = static_cast<int>(std::round(p1.x));
      clear.box[3] = static_cast<int>(std::round(p1.y));
      list_->ops.push_back(clear);
      return;
    }
  }

  op.bounds[0] = static_cast<float>(b.x);
  op.bounds[1] = static_cast<float>(b.y);
  op.bounds[2] = static_cast<float>(b.width);
  op.bounds[3] = static_cast<float>(b.height);
  op.radius = static_cast<float>(v.cornerRadius);
  op.borderWidth = border ? static_cast<float>(v.borderWidth) : 0.f;
  premultiplied(v.backgroundColor, 1, op.background);
  premultiplied(v.borderColor, 1, op.border);
  op.opacity = static_cast<float>(opacity);

  // One and a half pixels around the area for the anti-aliased edge.
  double e = 1.5 / std::max(world.scaleFactor(), 1e-9);
  Point corners[4] = {{area.x - e, area.y - e},
                      {area.maxX() + e, area.y - e},
                      {area.maxX() + e, area.maxY() + e},
                      {area.x - e, area.maxY() + e}};
  op.first = static_cast<uint32_t>(list_->vertices.size());
  for (int i : {0, 1, 2, 0, 2, 3}) {
    Point p = world.apply(corners[i]);
    list_->vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y),
                               static_cast<float>(corners[i].x), static_cast<float>(corners[i].y)});
  }
  op.count = 6;
  list_->ops.push_back(op);
}

void Compositor::emitShape(const ShapeLayer& shape, const LayerValues& v, const Affine& world,
                           double opacity) {
  const Path& path = shape.path();
  if (path.empty()) return;
  if (v.fillColor.a > 0) {
    Op op;
    op.kind = Op::Kind::fill;
    op.evenOdd = shape.fillRule() == FillRule::evenOdd;
    premultiplied(v.fillColor, opacity, op.colour);
    op.first = static_cast<uint32_t>(list_->vertices.size());
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (const Path::Subpath& s : path.subpaths) {
      for (Point q : s.points) {
        Point p = world.apply(q);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
      if (s.points.size() < 3) continue;
      Point p0 = world.apply(s.points[0]);
      for (size_t i = 1; i + 1 < s.points.size(); i++) {
        Point p1 = world.apply(s.points[i]), p2 = world.apply(s.points[i + 1]);
        for (Point p : {p0, p1, p2})
          list_->vertices.push_back({static_cast<float>(p.x), static_cast<float>(p.y), 0, 0});
      }
    }
    op.count = static_cast<uint32_t>(list_->vertices.size()) - op.first;
    if (op.count > 0) {
      op.coverFirst = static_cast<uint32_t>(list_->vertices.size());
      Point c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      for (int i : {0, 1, 2, 0, 2, 3})
        list_->vertices.push_back({static_cast<float>(c[i].x), static_cast<float>(c[i].y), 0, 0});
      op.box[0] = static_cast<int>(std::floor(x0)) - 1;
      op.box[1] = static_cast<int>(std::floor(y0)) - 1;
      op.box[2] = static_cast<int>(std::ceil(x1)) + 1;
      op.box[3] = static_cast<int>(std::ceil(y1)) + 1;
      list_->ops.push_back(op);
    } else {
      list_->vertices.resize(op.first);
    }
  }
  if (v.strokeColor.a <= 0 || v.lineWidth <= 0) return;
  const TrimmedPath& trimmed = shape.trimmed(v.strokeStart, v.strokeEnd);
  if (trimmed.runs.empty()) return;
  // Each stroke marks the pixels it painted with its own stencil value; after
  // 255 of them the stencil is cleared.
  if (++strokeRef_ > 255) {
    Op clear;
    clear.kind = Op::Kind::clearStencil;
    list_->ops.push_back(clear);
    strokeRef_ = 1;
  }
  Op op;
  op.kind = Op::Kind::stroke;
  premultiplied(v.strokeColor, opacity, op.colour);
  double half = v.lineWidth * 0.5 * world.scaleFactor();
  op.halfWidth = static_cast<float>(half);
  op.ref = strokeRef_;
  float cap = shape.lineCap() == LineCap::round  ? 0.f
              : shape.lineCap() == LineCap::butt ? 1.f
                                                 : 2.f;
  uint32_t segFirst = static_cast<uint32_t>(list_->segments.size() / 8);
  op.first = static_cast<uint32_t>(list_->vertices.size());
  // Covers every pixel centre within half a pixel of the stroke, and the
  // sub-samples of a pixel up to 0.53 beyond that.
  double ext = half + 1.0;
  segmentBoxes_.clear();
  strokeGroups_.clear();
  auto segmentAt = [&](size_t i, Point& a, Point& b) {
    const float* f = &list_->segments[(segFirst + i) * 8];
    a = {f[0], f[1]};
    b = {f[2], f[3]};
  };
  for (const TrimmedPath::Run& run : trimmed.runs) {
    uint32_t n = run.count;
    uint32_t segs = run.closed ? n : n - 1;
    size_t runFirst = segmentBoxes_.size();
    for (uint32_t i = 0; i < segs; i++) {
      Point a = world.apply(trimmed.points[run.first + i]);
      Point b = world.apply(trimmed.points[run.first + (i + 1) % n]);
      float capA = !run.closed && i == 0 ? cap : 0.f;
      float capB = !run.closed && i + 1 == segs ? cap : 0.f;
      list_->segments.insert(
          list_->segments.end(),
          {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
           static_cast<float>(b.y), capA, capB, 0.f, 0.f});
      segmentBoxes_.push_back({std::min(a.x, b.x) - ext, std::min(a.y, b.y) - ext,
                               std::max(a.x, b.x) + ext, std::max(a.y, b.y) + ext});
    }
    // One quad per segment, except that segments short next to the line's
    // width share one: otherwise a pixel of a thick jagged line lies under many
    // quads and is shaded as often.
    size_t runEnd = segmentBoxes_.size();
    for (size_t g = runFirst; g < runEnd;) {
      Point a, b;
      segmentAt(g, a, b);
      double length = std::hypot(b.x - a.x, b.y - a.y);
      size_t e = g + 1;
      while (e < runEnd && e - g < kMaxGroupedSegments) {
        segmentAt(e, a, b);
        double next = std::hypot(b.x - a.x, b.y - a.y);
        if (length + next > 2 * ext) break;
        length += next;
        e++;
      }
      strokeGroups_.push_back({static_cast<uint32_t>(g), static_cast<uint32_t>(e)});
      g = e;
    }
  }
  size_t n = segmentBoxes_.size();
  for (const auto& [g, e] : strokeGroups_) {
    // The group's points in a frame along its chord, boxed and widened by ext.
    Point first, last, a, b;
    segmentAt(g, first, b);
    segmentAt(e - 1, a, last);
    double dx = last.x - first.x, dy = last.y - first.y, len = std::hypot(dx, dy);
    if (len < 1e-9) {
      segmentAt(g, a, b);
      dx = b.x - a.x;
      dy = b.y - a.y;
      len = std::hypot(dx, dy);
    }
    if (len > 0) {
      dx /= len;
      dy /= len;
    } else {
      dx = 1;
      dy = 0;
    }
    double lo0 = 0, hi0 = 0, lo1 = 0, hi1 = 0;
    SegmentBox box{kInf, kInf, -kInf, -kInf};
    for (uint32_t i = g; i < e; i++) {
      segmentAt(i, a, b);
      for (Point p : {a, b}) {
        double u = (p.x - first.x) * dx + (p.y - first.y) * dy;
        double w = -(p.x - first.x) * dy + (p.y - first.y) * dx;
        lo0 = std::min(lo0, u);
        hi0 = std::max(hi0, u);
        lo1 = std::min(lo1, w);
        hi1 = std::max(hi1, w);
      }
      const SegmentBox& sb = segmentBoxes_[i];
      box = {std::min(box.x0, sb.x0), std::min(box.y0, sb.y0), std::max(box.x1, sb.x1),
             std::max(box.y1, sb.y1)};
    }
    lo0 -= ext;
    hi0 += ext;
    lo1 -= ext;
    hi1 += ext;
    auto corner = [&](double u, double w) {
      return Point{first.x + dx * u - dy * w, first.y + dy * u + dx * w};
    };
    Point q[4] = {corner(lo0, lo1), corner(hi0, lo1), corner(hi0, hi1), corner(lo0, hi1)};
    // Fragments here measure themselves against every segment whose quad may
    // share the pixel: the span of segments whose boxes meet the group's box
    // (all of them for very long strokes).
    size_t lo = g, hi = e - 1;
    if (n <= kMaxPairwiseSegments) {
      for (size_t j = 0; j < n; j++) {
        const SegmentBox& bj = segmentBoxes_[j];
        if (bj.x0 <= box.x1 && box.x0 <= bj.x1 && bj.y0 <= box.y1 && box.y0 <= bj.y1) {
          lo = std::min(lo, j);
          hi = std::max(hi, j);
        }
      }
    } else {
      lo = 0;
      hi = n - 1;
    }
    for (int k : {0, 1, 2, 0, 2, 3})
      list_->vertices.push_back({static_cast<float>(q[k].x), static_cast<float>(q[k].y),
                                 static_cast<float>(segFirst + lo), static_cast<float>(hi - lo + 1),
                                 op.colour[0], op.colour[1], op.colour[2], op.colour[3],
                                 op.halfWidth, static_cast<float>(op.ref)});
  }
  op.count = static_cast<uint32_t>(list_->vertices.size()) - op.first;
  if (op.count == 0) return;
  stats_.strokes++;
  list_->ops.push_back(op);
}

void Compositor::pushClip(const LayerValues& v, const Affine& world) {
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
    const DrawList::Clip& o = list_->clips[static_cast<size_t>(clipStack_.back())];
    c = {std::max(c.x0, o.x0), std::max(c.y0, o.y0), std::min(c.x1, o.x1), std::min(c.y1, o.y1)};
  }
  list_->clips.push_back(c);
  clipStack_.push_back(static_cast<int>(list_->clips.size() - 1));
  Op op;
  op.kind = Op::Kind::clip;
  op.clip = clipStack_.back();
  list_->ops.push_back(op);
}

void Compositor::popClip() {
  clipStack_.pop_back();
  Op op;
  op.kind = Op::Kind::clip;
  op.clip = clipStack_.empty() ? -1 : clipStack_.back();
  list_->ops.push_back(op);
}

// --- Recording

void Compositor::record(Layer& root, double scale, int w, int h, double now, DrawList& list) {
  list.clear();
  list.widthPx = w;
  list.heightPx = h;
  if (w <= 0 || h <= 0 || !std::isfinite(scale) || scale <= 0) return;
  frame_++;
  stats_ = {stats_.frames + 1, 0, 0, stats_.drawCalls, stats_.texturesCached, stats_.textRasters};
  drawnAt_ = now;
  nextDue_ = kInf;
  strokeRef_ = 0;
  clipStack_.clear();
  scale_ = scale;
  list_ = &list;
  collect(root, Affine::scaling(scale), now, 1, 1, scale);
  list_ = nullptr;
  std::erase_if(texts_, [&](const auto& e) { return e.second.usedFrame != frame_; });
  drawn_ = true;
}

// --- Inline drawing

void Compositor::draw(Layer& root, double scale, const gpu::RenderTarget& target, double now) {
  if (!target.ok() || !ok()) return;
  record(root, scale, target.width(), target.height(), now, own_);
  gl_->execute(own_, target);
  stats_.drawCalls = gl_->stats().drawCalls;
  stats_.texturesCached = gl_->stats().texturesCached;
}

void Compositor::draw(Layer& root, double scale, GLuint framebuffer, int w, int h, double now) {
  if (!ok()) return;
  record(root, scale, w, h, now, own_);
  gl_->execute(own_, framebuffer);
  stats_.drawCalls = gl_->stats().drawCalls;
  stats_.texturesCached = gl_->stats().texturesCached;
}

}  // namespace pg
