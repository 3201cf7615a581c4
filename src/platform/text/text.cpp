#include "platform/text/text.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace pg {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
void unrefObject(void* p) {
  g_object_unref(p);
}
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<void, unrefObject>>;
using FontDescPtr = std::unique_ptr<PangoFontDescription,
                                    Deleter<PangoFontDescription, pango_font_description_free>>;

PangoWeight pangoWeight(FontWeight w) {
  switch (w) {
    case FontWeight::light:
      return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular:
      return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium:
      return PANGO_WEIGHT_MEDIUM;
    case FontWeight::semibold:
      // The installed faces have no semibold cut: DejaVu picks its bold, and only a bold
      // request makes fontconfig embolden the single-weight Japanese faces to match.
    case FontWeight::bold:
      return PANGO_WEIGHT_BOLD;
  }
  return PANGO_WEIGHT_NORMAL;
}

// Outlines are neither hinted nor snapped, so that widths scale exactly with the contents
// scale and measuring without a surface agrees with drawing.
void applyFontOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

std::string validUtf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

void setUp(PangoLayout* layout, const TextStyle& style, std::string_view text) {
  FontChoice font = chooseFont(style.fontName, style.weight);
  FontDescPtr desc(pango_font_description_new());
  pango_font_description_set_family(desc.get(), font.families.c_str());
  pango_font_description_set_weight(desc.get(), pangoWeight(font.weight));
  double size = std::isfinite(style.pointSize) && style.pointSize > 0 ? style.pointSize : 12;
  pango_font_description_set_absolute_size(desc.get(), size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc.get());
  std::string valid = validUtf8(text);
  pango_layout_set_text(layout, valid.c_str(), int(valid.size()));
  pango_layout_set_single_paragraph_mode(layout, FALSE);
  pango_layout_set_width(layout, -1);  // no wrapping
}

// A layout for measuring: no surface, one point per unit.
LayoutPtr measuringLayout() {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  applyFontOptions(context);
  LayoutPtr layout(pango_layout_new(context));
  g_object_unref(context);
  return layout;
}

}  // namespace

TextExtent measureTextExtent(const TextStyle& style, std::string_view text) {
  LayoutPtr layout = measuringLayout();
  setUp(layout.get(), style, text);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  TextExtent extent;
  if (text.empty()) return extent;
  extent.width = double(logical.width) / PANGO_SCALE;
  extent.height = double(logical.height) / PANGO_SCALE;
  extent.lines = pango_layout_get_line_count(layout.get());
  return extent;
}

double measureText(const TextStyle& style, std::string_view text) {
  return measureTextExtent(style, text).width;
}

std::optional<Bitmap> renderText(const TextStyle& style, std::string_view text,
                                 double maxWidthPoints, double scale) {
  if (text.empty() || !std::isfinite(scale) || scale <= 0) return std::nullopt;
  LayoutPtr layout = measuringLayout();
  setUp(layout.get(), style, text);
  const bool limited = std::isfinite(maxWidthPoints) && maxWidthPoints > 0;
  if (limited && style.truncateEnd) {
    // Each line (paragraph) is shortened on its own; a width with ellipsizing never wraps.
    pango_layout_set_width(layout.get(), int(std::floor(maxWidthPoints * PANGO_SCALE)));
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  }
  PangoAlignment align = style.alignment == TextStyle::Align::center  ? PANGO_ALIGN_CENTER
                         : style.alignment == TextStyle::Align::right ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(layout.get(), align);

  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  double textWidth = double(logical.width) / PANGO_SCALE;
  double textHeight = double(logical.height) / PANGO_SCALE;
  double boxWidth = limited ? maxWidthPoints : textWidth;
  int widthPx = int(std::ceil(boxWidth * scale - 1e-6));
  int heightPx = int(std::ceil(textHeight * scale - 1e-6));
  auto bitmap = Bitmap::withPixels(widthPx, heightPx, scale);
  if (!bitmap) return std::nullopt;

  // Without a layout width Pango aligns lines against the widest one; the block itself
  // is placed in the box here.
  double dx = 0;
  if (pango_layout_get_width(layout.get()) < 0 && boxWidth > textWidth) {
    double room = boxWidth - textWidth;
    dx = style.alignment == TextStyle::Align::center  ? room / 2
         : style.alignment == TextStyle::Align::right ? room
                                                      : 0;
  }

  cairo_t* cr = bitmap->cairo();
  cairo_save(cr);
  cairo_identity_matrix(cr);  // text is laid out downwards from the top
  cairo_scale(cr, scale, scale);
  // Layout coordinates already place aligned lines within a set width.
  cairo_translate(cr, dx, -double(logical.y) / PANGO_SCALE);
  pango_cairo_update_context(cr, pango_layout_get_context(layout.get()));
  applyFontOptions(pango_layout_get_context(layout.get()));
  pango_layout_context_changed(layout.get());
  cairo_set_source_rgba(cr, style.colour.r, style.colour.g, style.colour.b, style.colour.a);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
  return bitmap;
}

}  // namespace pg
