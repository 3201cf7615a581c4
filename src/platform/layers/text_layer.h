#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/layers/layer.h"

namespace pg {

enum class TextAlignment : uint8_t { left, center, right };
// For font names that carry no weight of their own (the system font).
enum class TextWeight : uint8_t { light, regular, medium, semibold, bold };
enum class TextTruncation : uint8_t {
  none,  // lines wider than the bounds are cut off
  end,   // an ellipsis ends a line that does not fit
};

// Draws a string from the top left of its bounds: one line per line feed, never
// wrapped. Rasterised at contentsScale pixels per point.
class TextLayer : public Layer {
 public:
  TextLayer() : Layer(Kind::text) {}
  static std::shared_ptr<TextLayer> make() { return std::make_shared<TextLayer>(); }

  const std::string& string() const { return string_; }
  void setString(std::string s) { setText(string_, std::move(s)); }
  // Empty: the system font.
  const std::string& fontName() const { return fontName_; }
  void setFontName(std::string name) { setText(fontName_, std::move(name)); }
  TextWeight fontWeight() const { return fontWeight_; }
  void setFontWeight(TextWeight w) { setText(fontWeight_, w); }
  double fontSize() const { return fontSize_; }
  void setFontSize(double points);
  Color foregroundColor() const { return foregroundColor_; }
  void setForegroundColor(Color c) { setText(foregroundColor_, c); }
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment a) { setText(alignment_, a); }
  TextTruncation truncation() const { return truncation_; }
  void setTruncation(TextTruncation t) { setText(truncation_, t); }

  // Bumped when anything that changes the raster changes, but for the bounds and
  // contentsScale, which whoever rasterises compares itself.
  uint64_t textVersion() const { return textVersion_; }

 private:
  template <class T>
  void setText(T& field, T value) {
    if (assign(field, value)) textVersion_++;
  }
  std::string string_;
  std::string fontName_;
  TextWeight fontWeight_ = TextWeight::regular;
  double fontSize_ = 36;
  Color foregroundColor_{1, 1, 1, 1};
  TextAlignment alignment_ = TextAlignment::left;
  TextTruncation truncation_ = TextTruncation::none;
  uint64_t textVersion_ = 0;
};

}  // namespace pg
