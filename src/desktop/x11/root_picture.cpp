#include "desktop/x11/root_picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log/log.h"

namespace pg {
namespace {

constexpr const char* kOurs = "_PELLORY_GARDEN_ROOT_PMAP";

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// A pixmap id held in a root property, or 0.
uint32_t pixmapProperty(xcb_connection_t* c, xcb_window_t root, const char* name) {
  auto* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, atom(c, name), XCB_ATOM_PIXMAP, 0, 1), nullptr);
  uint32_t id = 0;
  if (r && r->format == 32 && xcb_get_property_value_length(r) >= 4)
    std::memcpy(&id, xcb_get_property_value(r), 4);
  std::free(r);
  return id;
}

void setPixmapProperty(xcb_connection_t* c, xcb_window_t root, const char* name, uint32_t id) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom(c, name), XCB_ATOM_PIXMAP, 32, 1, &id);
}

// The root's pixel layout when it is one this can write: 32 bits a pixel, 8-bit
// channels at the usual places.
bool writable(const xcb_setup_t* setup, const xcb_screen_t* screen, int& shiftR, int& shiftB) {
  if (screen->root_depth != 24 && screen->root_depth != 32) return false;
  bool fourBytes = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == screen->root_depth) fourBytes = f.data->bits_per_pixel == 32;
  if (!fourBytes || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen->root_visual) continue;
      if (v.data->red_mask == 0xff0000 && v.data->blue_mask == 0xff) {
        shiftR = 16, shiftB = 0;
        return true;
      }
      if (v.data->red_mask == 0xff && v.data->blue_mask == 0xff0000) {
        shiftR = 0, shiftB = 16;
        return true;
      }
    }
  return false;
}

// The stills on black, in the root's pixel layout, row by row.
std::vector<uint32_t> compose(const std::vector<RootPicture::Still>& stills, int w, int h,
                              int shiftR, int shiftB) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
  for (const RootPicture::Still& s : stills) {
    if (s.frame.empty() || s.at.width <= 0 || s.at.height <= 0) continue;
    for (int y = std::max(0, s.at.y); y < std::min(h, s.at.y + s.at.height); ++y) {
      const int sy = int(int64_t(y - s.at.y) * s.frame.height / s.at.height);
      for (int x = std::max(0, s.at.x); x < std::min(w, s.at.x + s.at.width); ++x) {
        const int sx = int(int64_t(x - s.at.x) * s.frame.width / s.at.width);
        const uint8_t* p = s.frame.pixel(sx, sy);
        pixels[size_t(y) * size_t(w) + size_t(x)] =
            uint32_t(p[0]) << shiftR | uint32_t(p[1]) << 8 | uint32_t(p[2]) << shiftB;
      }
    }
  }
  return pixels;
}

// Sends `pixels` in requests the server takes.
void putRows(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, uint8_t depth,
             const std::vector<uint32_t>& pixels, int w, int h) {
  const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
  const int rows = std::max<int>(1, int(maxBytes / (size_t(w) * 4)));
  for (int y = 0; y < h; y += rows) {
    const int n = std::min(rows, h - y);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(n), 0, int16_t(y),
                  0, depth, uint32_t(size_t(w) * size_t(n) * 4),
                  reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y) * size_t(w)));
  }
}

}  // namespace

bool RootPicture::free(xcb_connection_t* c, xcb_window_t root) {
  const uint32_t shown = pixmapProperty(c, root, "_XROOTPMAP_ID");
  return shown == 0 || shown == pixmapProperty(c, root, kOurs);
}

namespace {
// Our earlier still while the root still shows it; 0 otherwise. Only then is its
// owner certainly the connection we left it on: a stale id could be anyone's.
uint32_t oursShown(xcb_connection_t* c, xcb_window_t root) {
  const uint32_t shown = pixmapProperty(c, root, "_XROOTPMAP_ID");
  return shown != 0 && shown == pixmapProperty(c, root, kOurs) ? shown : 0;
}
}  // namespace

bool RootPicture::leave(const std::vector<Still>& stills) {
  // A connection of its own: what it makes outlives it, and nothing else of ours.
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    log("root picture: cannot reach the X server; the root stays as it is");
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  const xcb_screen_t* screen = it.data;
  int shiftR = 16, shiftB = 0;
  bool ok = false;
  if (!free(c, screen->root)) {
    // The user's or their desktop's picture: theirs to keep.
  } else if (!writable(setup, screen, shiftR, shiftB)) {
    log("root picture: the root window's pixel format is not one this writes; it stays black");
  } else if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, screen->root), nullptr)) {
    const int w = g->width, h = g->height;
    std::free(g);
    const uint32_t before = oursShown(c, screen->root);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(w), uint16_t(h));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    putRows(c, pixmap, gc, screen->root_depth, compose(stills, w, h, shiftR, shiftB), w, h);
    xcb_free_gc(c, gc);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &background);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", kOurs})
      setPixmapProperty(c, screen->root, name, pixmap);
    // The still we left last time belongs to a connection long gone; only the
    // server can let it go.
    if (before != 0 && before != pixmap) xcb_kill_client(c, before);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip: everything above is done before this connection goes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ok = !xcb_connection_has_error(c);
    if (!ok) log("root picture: the X server refused the still");
  }
  xcb_disconnect(c);
  return ok;
}

}  // namespace pg
