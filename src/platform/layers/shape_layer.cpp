/*
 * Checks what is set on a shape and caches its trimmed stroke. setPath() measures a new path and
 * raises pathVersion_, and trimmed() cuts again when that version or a fraction differs from the
 * cached ones.
 */
#include "platform/layers/shape_layer.h"

#include <cmath>

#include "platform/log/log.h"

namespace pg {

ShapeLayer::ShapeLayer() : Layer(Kind::shape) {
  // measure_ points at the member path_, so setPath() must assign in place and then measure again.
  measure_.reset(path_);
}

void ShapeLayer::setPath(Path path) {
  for (const auto& s : path.subpaths) {
    for (Point p : s.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return log("layers: ignoring a path with non-finite points");
    }
  }
  if (path == path_) return;
  path_ = std::move(path);
  measure_.reset(path_);
  // A trimmed stretch never has more points than the path plus two cut ends per
  // subpath: reserve them now rather than while drawing.
  size_t points = 0;
  for (const auto& sub : path_.subpaths) points += sub.points.size() + 2;
  trimmed_.points.reserve(points);
  trimmed_.runs.reserve(path_.subpaths.size());
  pathVersion_++;
  changed();
}

void ShapeLayer::setLineWidth(double w) {
  if (!std::isfinite(w)) return log("layers: ignoring a non-finite line width");
  assign(model_.lineWidth, std::max(0.0, w));
}

void ShapeLayer::setStrokeStart(double f) {
  // Infinity may pass, as trimming clamps it. NaN differs even from itself, so the cache in
  // trimmed() would never match.
  if (std::isnan(f)) return log("layers: ignoring a NaN stroke start");
  assign(model_.strokeStart, f);
}

void ShapeLayer::setStrokeEnd(double f) {
  if (std::isnan(f)) return log("layers: ignoring a NaN stroke end");
  assign(model_.strokeEnd, f);
}

const TrimmedPath& ShapeLayer::trimmed(double start, double end) const {
  if (start != trimStart_ || end != trimEnd_ || pathVersion_ != trimVersion_) {
    measure_.trim(start, end, trimmed_);
    trimStart_ = start;
    trimEnd_ = end;
    trimVersion_ = pathVersion_;
  }
  return trimmed_;
}

}  // namespace pg
