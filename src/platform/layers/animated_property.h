#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/layers/color.h"
#include "platform/layers/geometry.h"
#include "platform/layers/layer_values.h"

namespace pg {

// The layer values an animation can drive, named by their key paths.
enum class AnimatedProperty : uint8_t {
  position,         // "position" (Point)
  positionX,        // "position.x"
  positionY,        // "position.y"
  bounds,           // "bounds" (Rect)
  boundsSize,       // "bounds.size" (Size)
  anchorPoint,      // "anchorPoint" (Point)
  rotation,         // "transform.rotation.z", "transform.rotation"
  scale,            // "transform.scale"
  opacity,          // "opacity"
  backgroundColor,  // "backgroundColor" (Color)
  cornerRadius,     // "cornerRadius"
  borderWidth,      // "borderWidth"
  borderColor,      // "borderColor" (Color)
  strokeColor,      // "strokeColor" (Color)
  fillColor,        // "fillColor" (Color)
  lineWidth,        // "lineWidth"
  strokeStart,      // "strokeStart"
  strokeEnd,        // "strokeEnd"
};

// A value an animation holds; the alternative must match the property's kind.
using AnimatedValue = std::variant<double, Point, Size, Rect, Color>;

std::optional<AnimatedProperty> animatedPropertyForKeyPath(std::string_view keyPath);
std::string_view keyPathOf(AnimatedProperty p);
// The variant index `AnimatedValue` must have for the property.
size_t valueKindOf(AnimatedProperty p);

AnimatedValue readProperty(const LayerValues& v, AnimatedProperty p);
// Writes a value of the right kind; one of another kind is ignored.
void writeProperty(LayerValues& v, AnimatedProperty p, const AnimatedValue& value);
// Linear interpolation between two values of the same kind (a when they differ).
AnimatedValue interpolate(const AnimatedValue& a, const AnimatedValue& b, double f);

}  // namespace pg
