/*
 * Connects animation key paths to the fields of LayerValues. A key path string is looked up once
 * in a table to get an enum value, and from then on the enum selects the field to read or write.
 * Values travel as a variant whose index tells their kind, so reading, writing and interpolating
 * must agree on the order of its alternatives. A new property needs a table row, a case for
 * reading and one for writing, and a case in valueKindOf unless it is a plain number.
 */
#include "platform/layers/animated_property.h"

#include <array>

namespace pg {

namespace {

struct Entry {
  std::string_view keyPath;
  AnimatedProperty property;
};

// Rotation has two spellings. The order of its rows matters, because the reverse lookup returns
// the first match, "transform.rotation.z".
constexpr std::array<Entry, 19> kKeyPaths{{
    {"position", AnimatedProperty::position},
    {"position.x", AnimatedProperty::positionX},
    {"position.y", AnimatedProperty::positionY},
    {"bounds", AnimatedProperty::bounds},
    {"bounds.size", AnimatedProperty::boundsSize},
    {"anchorPoint", AnimatedProperty::anchorPoint},
    {"transform.rotation.z", AnimatedProperty::rotation},
    {"transform.rotation", AnimatedProperty::rotation},
    {"transform.scale", AnimatedProperty::scale},
    {"opacity", AnimatedProperty::opacity},
    {"backgroundColor", AnimatedProperty::backgroundColor},
    {"cornerRadius", AnimatedProperty::cornerRadius},
    {"borderWidth", AnimatedProperty::borderWidth},
    {"borderColor", AnimatedProperty::borderColor},
    {"strokeColor", AnimatedProperty::strokeColor},
    {"fillColor", AnimatedProperty::fillColor},
    {"lineWidth", AnimatedProperty::lineWidth},
    {"strokeStart", AnimatedProperty::strokeStart},
    {"strokeEnd", AnimatedProperty::strokeEnd},
}};

// Indices of the alternatives in AnimatedValue, in its declaration order. Reordering the variant
// without changing these would make the std::get calls below throw.
constexpr size_t kDouble = 0, kPoint = 1, kSize = 2, kRect = 3, kColor = 4;

// f is not clamped, so easing that overshoots carries on past the end: from 10 to 20 at 1.2 gives
// 22.
double lerp(double a, double b, double f) {
  return a + (b - a) * f;
}

}  // namespace

// The match is exact and case-sensitive; an unknown path gives nullopt, which the animations'
// valid() reports as an error.
std::optional<AnimatedProperty> animatedPropertyForKeyPath(std::string_view keyPath) {
  for (const Entry& e : kKeyPaths)
    if (e.keyPath == keyPath) return e.property;
  return std::nullopt;
}

// The views point at string literals, so they stay valid for the whole run. A value without a row
// gives an empty view.
std::string_view keyPathOf(AnimatedProperty p) {
  for (const Entry& e : kKeyPaths)
    if (e.property == p) return e.keyPath;
  return {};
}

// Scalars fall to the default. A new property holding a point, size, rectangle or colour must be
// listed here, or writeProperty will ignore its values.
size_t valueKindOf(AnimatedProperty p) {
  switch (p) {
    case AnimatedProperty::position:
    case AnimatedProperty::anchorPoint:
      return kPoint;
    case AnimatedProperty::boundsSize:
      return kSize;
    case AnimatedProperty::bounds:
      return kRect;
    case AnimatedProperty::backgroundColor:
    case AnimatedProperty::borderColor:
    case AnimatedProperty::strokeColor:
    case AnimatedProperty::fillColor:
      return kColor;
    default:
      return kDouble;
  }
}

// Returns a copy in the alternative that valueKindOf names for the property, so the result can be
// passed straight to writeProperty or interpolate.
AnimatedValue readProperty(const LayerValues& v, AnimatedProperty p) {
  switch (p) {
    case AnimatedProperty::position:
      return v.position;
    case AnimatedProperty::positionX:
      return v.position.x;
    case AnimatedProperty::positionY:
      return v.position.y;
    case AnimatedProperty::bounds:
      return v.bounds;
    case AnimatedProperty::boundsSize:
      return v.bounds.size();
    case AnimatedProperty::anchorPoint:
      return v.anchorPoint;
    case AnimatedProperty::rotation:
      return v.rotation;
    case AnimatedProperty::scale:
      return v.scale;
    case AnimatedProperty::opacity:
      return v.opacity;
    case AnimatedProperty::backgroundColor:
      return v.backgroundColor;
    case AnimatedProperty::cornerRadius:
      return v.cornerRadius;
    case AnimatedProperty::borderWidth:
      return v.borderWidth;
    case AnimatedProperty::borderColor:
      return v.borderColor;
    case AnimatedProperty::strokeColor:
      return v.strokeColor;
    case AnimatedProperty::fillColor:
      return v.fillColor;
    case AnimatedProperty::lineWidth:
      return v.lineWidth;
    case AnimatedProperty::strokeStart:
      return v.strokeStart;
    case AnimatedProperty::strokeEnd:
      return v.strokeEnd;
  }
  // Reached just for a number outside the enum. The switch has no default, which lets a compiler
  // warn about a property that was forgotten.
  return 0.0;
}

void writeProperty(LayerValues& v, AnimatedProperty p, const AnimatedValue& value) {
  // This check lets every std::get below assume the right alternative; without it a mismatched
  // value would throw.
  if (value.index() != valueKindOf(p)) return;
  auto d = [&] { return std::get<double>(value); };
  auto c = [&] { return std::get<Color>(value); };
  switch (p) {
    case AnimatedProperty::position:
      v.position = std::get<Point>(value);
      break;
    // Single coordinates leave the other one alone, so separate animations of "position.x" and
    // "position.y" can write to the same values without disturbing each other.
    case AnimatedProperty::positionX:
      v.position.x = d();
      break;
    case AnimatedProperty::positionY:
      v.position.y = d();
      break;
    case AnimatedProperty::bounds:
      v.bounds = std::get<Rect>(value);
      break;
    // Only the size changes; the origin of the bounds stays as it was.
    case AnimatedProperty::boundsSize: {
      Size s = std::get<Size>(value);
      v.bounds.width = s.width;
      v.bounds.height = s.height;
      break;
    }
    case AnimatedProperty::anchorPoint:
      v.anchorPoint = std::get<Point>(value);
      break;
    case AnimatedProperty::rotation:
      v.rotation = d();
      break;
    case AnimatedProperty::scale:
      v.scale = d();
      break;
    case AnimatedProperty::opacity:
      v.opacity = d();
      break;
    case AnimatedProperty::backgroundColor:
      v.backgroundColor = c();
      break;
    case AnimatedProperty::cornerRadius:
      v.cornerRadius = d();
      break;
    case AnimatedProperty::borderWidth:
      v.borderWidth = d();
      break;
    case AnimatedProperty::borderColor:
      v.borderColor = c();
      break;
    case AnimatedProperty::strokeColor:
      v.strokeColor = c();
      break;
    case AnimatedProperty::fillColor:
      v.fillColor = c();
      break;
    case AnimatedProperty::lineWidth:
      v.lineWidth = d();
      break;
    case AnimatedProperty::strokeStart:
      v.strokeStart = d();
      break;
    case AnimatedProperty::strokeEnd:
      v.strokeEnd = d();
      break;
  }
}

// Works component by component. At f = 0 the result is a. Values of different kinds cannot be
// mixed, so a is returned unchanged instead of failing.
AnimatedValue interpolate(const AnimatedValue& a, const AnimatedValue& b, double f) {
  if (a.index() != b.index()) return a;
  switch (a.index()) {
    case kDouble:
      return lerp(std::get<double>(a), std::get<double>(b), f);
    case kPoint: {
      auto p = std::get<Point>(a), q = std::get<Point>(b);
      return Point{lerp(p.x, q.x, f), lerp(p.y, q.y, f)};
    }
    case kSize: {
      auto p = std::get<Size>(a), q = std::get<Size>(b);
      return Size{lerp(p.width, q.width, f), lerp(p.height, q.height, f)};
    }
    case kRect: {
      auto p = std::get<Rect>(a), q = std::get<Rect>(b);
      return Rect{lerp(p.x, q.x, f), lerp(p.y, q.y, f), lerp(p.width, q.width, f),
                  lerp(p.height, q.height, f)};
    }
    // The remaining alternative is Color. Its four components, alpha included, are blended
    // independently and not clamped, so overshooting easing can leave the range of the two ends.
    default: {
      auto p = std::get<Color>(a), q = std::get<Color>(b);
      return Color{lerp(p.r, q.r, f), lerp(p.g, q.g, f), lerp(p.b, q.b, f), lerp(p.a, q.a, f)};
    }
  }
}

}  // namespace pg
