#pragma once
#include "platform/layers/color.h"
#include "platform/layers/geometry.h"

namespace pg {

// Every animatable value of a layer, whatever its kind. A layer keeps one copy as
// its model; its presentation at a time is a copy with the animations applied.
struct LayerValues {
  Point position;
  Rect bounds;
  Point anchorPoint{0.5, 0.5};
  double rotation = 0;  // about z, radians, counter-clockwise (y up)
  double scale = 1;     // uniform, about the anchor point
  double opacity = 1;
  Color backgroundColor;
  double cornerRadius = 0;
  double borderWidth = 0;
  Color borderColor{0, 0, 0, 1};
  // Shape layers.
  Color strokeColor;
  Color fillColor{0, 0, 0, 1};
  double lineWidth = 1;
  double strokeStart = 0;
  double strokeEnd = 1;
  friend bool operator==(const LayerValues&, const LayerValues&) = default;
};

}  // namespace pg
