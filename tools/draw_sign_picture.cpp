// Draws the built-in signboard picture, resources/sign-pellory.png: a red-capped
// mushroom and a bamboo sprig on a warm round tile, 256 x 256.
//   c++ -std=c++20 tools/draw_sign_picture.cpp $(pkg-config --cflags --libs cairo) -o /tmp/draw
//   /tmp/draw resources/sign-pellory.png
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr double kSide = 256;

// cairo_arc draws a line from the current point to its start, so the four corners produce the
// straight edges too; the new sub-path prevents a line from an earlier point. For s = 256 and r =
// 36 the first arc runs from (220, 0) to (256, 36).
void roundedSquare(cairo_t* cr, double x, double y, double s, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + s - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + s - r, y + s - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + s - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void tile(cairo_t* cr) {
  roundedSquare(cr, 0, 0, kSide, 36);
  // The outer radius of 190 exceeds the 181 from the centre to a corner, so the whole tile falls
  // inside the gradient.
  cairo_pattern_t* g = cairo_pattern_create_radial(110, 90, 10, 128, 128, 190);
  cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.96, 0.84);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.93, 0.80, 0.58);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// The top edge rises to about y = 200, above the 212 where cane and stem end, so both look rooted.
void ground(cairo_t* cr) {
  cairo_move_to(cr, 20, 214);
  cairo_curve_to(cr, 80, 196, 176, 196, 236, 214);
  cairo_line_to(cr, 236, 228);
  cairo_curve_to(cr, 176, 238, 80, 238, 20, 228);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.36, 0.50, 0.22);
  cairo_fill(cr);
}

void bamboo(cairo_t* cr) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_source_rgb(cr, 0.42, 0.62, 0.27);
  cairo_set_line_width(cr, 11);
  cairo_move_to(cr, 196, 212);
  cairo_line_to(cr, 196, 58);
  cairo_stroke(cr);
  cairo_set_source_rgb(cr, 0.30, 0.47, 0.18);
  cairo_set_line_width(cr, 3);
  // The joint marks run a little wider than the cane, which spans 190.5 to 201.5.
  for (double y : {170.0, 126.0, 84.0}) {
    cairo_move_to(cr, 190, y);
    cairo_line_to(cr, 202, y);
    cairo_stroke(cr);
  }
  // Two leaves from the top joint.
  cairo_set_source_rgb(cr, 0.40, 0.64, 0.25);
  // side mirrors the leaf about the cane: the tips land at x = 144 and 248.
  for (int side : {-1, 1}) {
    cairo_move_to(cr, 196, 86);
    cairo_curve_to(cr, 196 + side * 18, 64, 196 + side * 40, 66, 196 + side * 52, 76);
    cairo_curve_to(cr, 196 + side * 36, 86, 196 + side * 16, 90, 196, 86);
    cairo_fill(cr);
  }
}

void mushroom(cairo_t* cr) {
  // Stem.
  cairo_move_to(cr, 92, 212);
  cairo_curve_to(cr, 96, 180, 98, 150, 100, 128);
  cairo_line_to(cr, 140, 128);
  cairo_curve_to(cr, 142, 150, 144, 180, 150, 212);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.98, 0.95, 0.88);
  // Preserving the path lets the outline below reuse it.
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.40, 0.26);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // Cap.
  cairo_move_to(cr, 36, 134);
  // The lower edge dips to about y = 141, which hides the top of the stem at 128.
  cairo_curve_to(cr, 40, 60, 200, 60, 204, 134);
  cairo_curve_to(cr, 160, 144, 80, 144, 36, 134);
  cairo_close_path(cr);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 70, 0, 140);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.90, 0.22, 0.16);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.70, 0.12, 0.10);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(g);
  cairo_set_source_rgb(cr, 0.45, 0.08, 0.06);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  // Spots.
  cairo_set_source_rgb(cr, 1, 0.98, 0.92);
  const double spots[][3] = {{84, 100, 11}, {124, 86, 9}, {160, 104, 12},
                             {112, 120, 7}, {60, 122, 6}, {186, 124, 5}};
  for (const auto& s : spots) {
    cairo_arc(cr, s[0], s[1], s[2], 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kSide), int(kSide));
  cairo_t* cr = cairo_create(s);
  // Later calls paint over earlier ones: the cap, reaching x = 204, covers part of the cane at
  // 196. The corners outside the tile stay transparent.
  tile(cr);
  ground(cr);
  bamboo(cr);
  mushroom(cr);
  cairo_destroy(cr);
  // The surface has its own reference, so it can still be written after cr is gone.
  const bool ok = cairo_surface_write_to_png(s, argv[1]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok ? 0 : 1;
}
