#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/canvas/bitmap.h"
#include "platform/canvas/drawing.h"
#include "platform/text/font.h"

namespace pg {

struct TextStyle {
  enum class Align : uint8_t { left, center, right };

  // See chooseFont(); empty means the system font. A name this machine cannot provide
  // falls back to the system font at the same weight.
  std::string fontName;
  double pointSize = 12;
  // For names that carry no weight of their own (the system font).
  FontWeight weight = FontWeight::regular;
  Rgba colour{0, 0, 0, 1};
  Align alignment = Align::left;
  // A line wider than the box ends in "…"; otherwise it is cut off at the box.
  bool truncateEnd = true;
};

struct TextExtent {
  double width = 0;   // points, the widest line
  double height = 0;  // points, all lines
  int lines = 0;
};

// Laid out without a width limit: one line per line feed, never wrapped.
TextExtent measureTextExtent(const TextStyle& style, std::string_view text);
// The width in points of the widest line.
double measureText(const TextStyle& style, std::string_view text);

// Draws the text from the top left of a box `maxWidthPoints` wide (the text's own width
// when that is not positive), one line per line feed, never wrapped, aligned within the
// box, `scale` pixels per point. The bitmap is the box's width by the lines' height, its
// top row the top of the first line. Nothing when there is nothing to draw. Invalid UTF-8
// is shown as replacement characters.
std::optional<Bitmap> renderText(const TextStyle& style, std::string_view text,
                                 double maxWidthPoints, double scale);

}  // namespace pg
