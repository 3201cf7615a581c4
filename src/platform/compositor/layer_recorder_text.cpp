// Text layers: rasterised through the text module on the main thread, kept until
// the text, its style, the layer's width or its contents scale change.
#include <optional>

#include "platform/canvas/bitmap.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/layers/text_layer.h"
#include "platform/text/text.h"

namespace pg {

namespace {

FontWeight fontWeight(TextWeight w) {
  switch (w) {
    case TextWeight::light:
      return FontWeight::light;
    case TextWeight::regular:
      return FontWeight::regular;
    case TextWeight::medium:
      return FontWeight::medium;
    case TextWeight::semibold:
      return FontWeight::semibold;
    case TextWeight::bold:
      return FontWeight::bold;
  }
  // Only a value outside the named enumerators gets here. Such a weight draws as regular.
  return FontWeight::regular;
}

TextStyle::Align align(TextAlignment a) {
  switch (a) {
    case TextAlignment::center:
      return TextStyle::Align::center;
    case TextAlignment::right:
      return TextStyle::Align::right;
    case TextAlignment::left:
      break;
  }
  return TextStyle::Align::left;
}

}  // namespace

// Looks the layer up by id and renders again only when the stored key differs, so an unchanged
// layer costs one lookup and a comparison. The returned pointer refers to the map's own entry: it
// survives later insertions, but not the erasing of that entry.
const LayerRecorder::TextRaster* LayerRecorder::textRaster(const TextLayer& text) {
  TextRaster& c = texts_[text.id()];
  c.usedFrame = frame_;
  double scale = text.contentsScale(), limit = text.bounds().width;
  // The layer's address is part of the key, so another layer object under the same id does not get
  // the earlier one's picture.
  if (c.source != &text || c.textVersion != text.textVersion() || c.scale != scale ||
      c.limit != limit) {
    TextStyle style;
    style.fontName = text.fontName();
    style.pointSize = text.fontSize();
    style.weight = fontWeight(text.fontWeight());
    Color fg = text.foregroundColor();
    style.colour = {fg.r, fg.g, fg.b, fg.a};
    style.alignment = align(text.alignment());
    style.truncateEnd = text.truncation() == TextTruncation::end;
    std::optional<Bitmap> raster = renderText(style, text.string(), limit, scale);
    stats_.textRasters++;
    // The key is stored before the result is checked, so a failed render is remembered too and is
    // not tried again each frame. The null bitmap then marks the entry as having nothing to show.
    c.source = &text;
    c.textVersion = text.textVersion();
    c.version = ++textVersions_;
    c.scale = scale;
    c.limit = limit;
    if (!raster) {
      c.bitmap.reset();
      return &c;
    }
    // The size is read before the move below takes the raster's contents.
    c.widthPoints = raster->width();
    c.heightPoints = raster->height();
    c.bitmap = std::make_shared<const Bitmap>(std::move(*raster));
  }
  return &c;
}

}  // namespace pg
