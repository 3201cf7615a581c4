/*
 * Wraps X requests on a connection it borrows and does not close. Queries wait for their reply,
 * and a failed one becomes an empty, zero or false result. Atoms found by name are cached in the
 * object and feed the property and selection calls. The longest path is opaqueWindowsAbove, which
 * batches its requests over a stacking list and then uses compositingManagerRunning and
 * paintedOpaque to judge windows with an alpha channel. Changes such as setCardinal and lower may
 * sit in xcb's buffer until flush is called or a later query waits.
 */
#include "desktop/x11/x11_connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pg {
namespace {

std::vector<uint32_t> values32(const xcb_get_property_reply_t* reply) {
  // An absent property comes back with format 0; 8- or 16-bit data would be misread as 32-bit
  // values.
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
  const int n = xcb_get_property_value_length(reply) / 4;
  return std::vector<uint32_t>(data, data + n);
}

}  // namespace

X11Connection::X11Connection(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {
  // The root's position among the server's screens is the number that compositingManagerRunning
  // needs; it stays 0 when no root matches.
  int i = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
       xcb_screen_next(&it), ++i)
    if (it.data->root == root) screenNumber_ = i;
}

xcb_atom_t X11Connection::atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  auto reply = ownReply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  // A failed lookup is not cached, so the next call asks again.
  if (a != XCB_ATOM_NONE) atoms_.emplace(name, a);
  return a;
}

std::vector<uint32_t> X11Connection::property32(xcb_window_t window, const char* name) {
  // The length counts 32-bit units: a longer list is cut after 4096 values.
  auto reply = ownReply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
      nullptr));
  return values32(reply.get());
}

void X11Connection::setAtoms(xcb_window_t window, const char* property,
                             const std::vector<const char*>& names) {
  std::vector<xcb_atom_t> atoms;
  for (const char* n : names) atoms.push_back(atom(n));
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32,
                      uint32_t(atoms.size()), atoms.data());
}

void X11Connection::setCardinal(xcb_window_t window, const char* property, uint32_t value) {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL,
                      32, 1, &value);
}

xcb_window_t X11Connection::wmCheckWindow() {
  auto onRoot = property32(root_, "_NET_SUPPORTING_WM_CHECK");
  if (onRoot.empty()) return 0;
  // A stale property outlives a crashed window manager; the check window must
  // point at itself.
  auto onCheck = property32(onRoot[0], "_NET_SUPPORTING_WM_CHECK");
  // When the named window no longer exists, the request fails, the list is empty and the answer is
  // 0.
  if (onCheck.empty() || onCheck[0] != onRoot[0]) return 0;
  return onRoot[0];
}

void X11Connection::addEventMask(xcb_window_t window, uint32_t mask) {
  auto attrs = ownReply(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
  if (!attrs) return;
  // The server replaces this client's whole mask on the window, so sending `mask` alone would drop
  // events already selected over the shared connection.
  const uint32_t wanted = attrs->your_event_mask | mask;
  if (wanted == attrs->your_event_mask) return;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &wanted);
}

std::vector<xcb_window_t> X11Connection::rootChildren() {
  auto tree =
      ownReply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
  if (!tree) return {};
  // The children lie inside the reply's memory, so they are copied before it is freed.
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get()));
}

std::vector<PixelRect> X11Connection::opaqueWindowsAbove(
    xcb_window_t topLevel, const std::vector<xcb_window_t>& children) {
  const auto at = std::find(children.begin(), children.end(), topLevel);
  // With `topLevel` not in the list, 0 included, nothing counts as above it.
  if (at == children.end()) return {};
  struct Pending {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geometry;
  };
  // Every request goes out before the first reply is awaited: one round trip.
  std::vector<Pending> pending;
  // The list runs bottom first, so what follows `topLevel` is above it.
  for (auto it = at + 1; it != children.end(); ++it)
    pending.push_back(
        {*it, xcb_get_window_attributes(connection_, *it), xcb_get_geometry(connection_, *it)});
  // With nobody compositing, the server shows the colour channels alone: a window
  // with an alpha channel hides what is under it (drawn black where see-through).
  const bool composited = compositingManagerRunning();
  std::vector<PixelRect> rects;
  for (const Pending& p : pending) {
    // Every reply is collected, even of windows skipped, so none is left queued.
    auto attrs = ownReply(xcb_get_window_attributes_reply(connection_, p.attrs, nullptr));
    auto geometry = ownReply(xcb_get_geometry_reply(connection_, p.geometry, nullptr));
    if (!attrs || !geometry) continue;  // gone meanwhile
    // Unmapped ones include those on other workspaces and minimized ones; a window
    // with an alpha channel (depth 32) lets the wallpaper through.
    if (attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
        attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    // The costly pixel read comes last, only for mapped depth-32 windows under a compositing
    // manager.
    if (composited && geometry->depth == 32 &&
        !paintedOpaque(p.window, geometry->width, geometry->height))
      continue;
    // X gives the outer corner but a size without the border: 100 wide with a border of 2 covers
    // 104 pixels.
    const int border = geometry->border_width;
    rects.push_back(
        {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border});
  }
  return rects;
}

bool X11Connection::paintedOpaque(xcb_window_t window, int width, int height) {
  constexpr int kGrid = 5;
  std::vector<xcb_get_image_cookie_t> cookies;
  // Samples sit at the centres of a 5 by 5 grid: a width of 1000 gives x = 100, 300, 500, 700 and
  // 900. All 25 requests go out before the first reply is awaited.
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j)
      cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                      int16_t(width * (2 * i + 1) / (2 * kGrid)),
                                      int16_t(height * (2 * j + 1) / (2 * kGrid)), 1, 1,
                                      0xFFFFFFFFu));
  // With all 25 samples read, 20 opaque ones are enough (100 >= 100) and 19 are not (95 < 100).
  // With none read, the window counts as see-through.
  int opaque = 0, read = 0;
  for (auto cookie : cookies) {
    auto image = ownReply(xcb_get_image_reply(connection_, cookie, nullptr));
    // A sample that cannot be read counts neither for nor against.
    if (!image || image->depth != 32 || xcb_get_image_data_length(image.get()) < 4) continue;
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image.get()), 4);
    ++read;
    // The top byte is taken as alpha, and anything short of full is see-through.
    if ((pixel >> 24) == 0xFF) ++opaque;
  }
  // Icons and their labels are opaque too: most of it must be.
  return read > 0 && opaque * 5 >= read * 4;
}

bool X11Connection::compositingManagerRunning() {
  // The selection is named per screen, _NET_WM_CM_S0 for screen 0. Its owner is asked for on each
  // call, since a compositing manager can start or stop at any time.
  const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber_);
  auto reply = ownReply(xcb_get_selection_owner_reply(
      connection_, xcb_get_selection_owner(connection_, atom(name.c_str())), nullptr));
  return reply && reply->owner != XCB_WINDOW_NONE;
}

void X11Connection::lower(xcb_window_t window) {
  // No sibling is named, so the mode applies to the whole stack.
  const uint32_t below = XCB_STACK_MODE_BELOW;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
}

void X11Connection::flush() {
  xcb_flush(connection_);
}

}  // namespace pg
