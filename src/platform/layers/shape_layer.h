#pragma once
#include <cstdint>
#include <memory>

#include "platform/layers/layer.h"
#include "platform/layers/path.h"
#include "platform/layers/path_trim.h"

namespace pg {

enum class LineCap : uint8_t { butt, round, square };
enum class FillRule : uint8_t { nonZero, evenOdd };

// Fills and strokes a path. Joins are always round. The stroke shows the part of
// the path between the fractions strokeStart and strokeEnd of its length; a pixel
// under several segments of one stroke is painted once.
class ShapeLayer : public Layer {
 public:
  ShapeLayer();
  static std::shared_ptr<ShapeLayer> make() { return std::make_shared<ShapeLayer>(); }

  const Path& path() const { return path_; }
  void setPath(Path path);
  uint64_t pathVersion() const { return pathVersion_; }

  // Alpha 0: no stroke (the default) / no fill. The fill defaults to opaque black.
  Color strokeColor() const { return model_.strokeColor; }
  void setStrokeColor(Color c) { assign(model_.strokeColor, c); }
  Color fillColor() const { return model_.fillColor; }
  void setFillColor(Color c) { assign(model_.fillColor, c); }
  double lineWidth() const { return model_.lineWidth; }
  void setLineWidth(double w);
  double strokeStart() const { return model_.strokeStart; }
  void setStrokeStart(double f);
  double strokeEnd() const { return model_.strokeEnd; }
  void setStrokeEnd(double f);
  LineCap lineCap() const { return lineCap_; }
  void setLineCap(LineCap c) { assign(lineCap_, c); }
  FillRule fillRule() const { return fillRule_; }
  void setFillRule(FillRule r) { assign(fillRule_, r); }

  double pathLength() const { return measure_.length(); }
  // The stroked stretch for the given fractions (the presentation's, usually).
  // Rebuilt only when the path or the fractions differ from the last call.
  const TrimmedPath& trimmed(double start, double end) const;

 private:
  Path path_;
  PathMeasure measure_;
  uint64_t pathVersion_ = 0;
  LineCap lineCap_ = LineCap::butt;
  FillRule fillRule_ = FillRule::nonZero;
  mutable TrimmedPath trimmed_;
  mutable double trimStart_ = -1;
  mutable double trimEnd_ = -1;
  mutable uint64_t trimVersion_ = ~uint64_t{0};
};

}  // namespace pg
