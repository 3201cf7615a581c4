#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/layers/layer.h"

namespace pg {

// Paints a colour gradient over its bounds (above the background colour).
// Points are in the layer's unit square, (0, 0) at the lower left.
class GradientLayer : public Layer {
 public:
  enum class Type : uint8_t {
    axial,   // along the line from startPoint to endPoint
    radial,  // an ellipse centred on startPoint reaching endPoint on each axis
  };
  // Colours per stop; only this many are drawn.
  static constexpr size_t kMaxStops = 8;

  GradientLayer() : Layer(Kind::gradient) {}
  static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }

  Type type() const { return type_; }
  void setType(Type t) { assign(type_, t); }
  const std::vector<Color>& colors() const { return colors_; }
  // More than kMaxStops colours: the rest are dropped with a log line.
  void setColors(std::vector<Color> colors);
  // Empty: evenly spaced. Otherwise one per colour, ascending in 0..1 (else logged
  // and evenly spaced).
  const std::vector<double>& locations() const { return locations_; }
  void setLocations(std::vector<double> locations);
  Point startPoint() const { return startPoint_; }
  void setStartPoint(Point p) { assign(startPoint_, p); }
  Point endPoint() const { return endPoint_; }
  void setEndPoint(Point p) { assign(endPoint_, p); }
  // Whether the end colours continue past the first and last stop.
  bool drawsBeforeStart() const { return drawsBeforeStart_; }
  void setDrawsBeforeStart(bool d) { assign(drawsBeforeStart_, d); }
  bool drawsAfterEnd() const { return drawsAfterEnd_; }
  void setDrawsAfterEnd(bool d) { assign(drawsAfterEnd_, d); }

  // The stop position of colour i.
  double location(size_t i) const;
  // The colour at a position along the gradient (0 at the first stop's line/centre).
  // Outside the stops without extension: transparent.
  Color colorAt(double position) const;

 private:
  Type type_ = Type::axial;
  std::vector<Color> colors_;
  std::vector<double> locations_;
  Point startPoint_{0.5, 0};
  Point endPoint_{0.5, 1};
  bool drawsBeforeStart_ = true;
  bool drawsAfterEnd_ = true;
};

}  // namespace pg
