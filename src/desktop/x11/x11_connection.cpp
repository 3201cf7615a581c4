#include "desktop/x11/x11_connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pg {
namespace {

std::vector<uint32_t> values32(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
  const int n = xcb_get_property_value_length(reply) / 4;
  return std::vector<uint32_t>(data, data + n);
}

bool contains(const std::vector<uint32_t>& list, uint32_t value) {
  for (uint32_t v : list)
    if (v == value) return true;
  return false;
}

}  // namespace

X11Connection::X11Connection(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root) {}

xcb_atom_t X11Connection::atom(const char* name) {
  auto it = atoms_.find(name);
  if (it != atoms_.end()) return it->second;
  auto reply = ownReply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
  const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  if (a != XCB_ATOM_NONE) atoms_.emplace(name, a);
  return a;
}

std::vector<uint32_t> X11Connection::property32(xcb_window_t window, const char* name) {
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
  if (onCheck.empty() || onCheck[0] != onRoot[0]) return 0;
  return onRoot[0];
}

bool X11Connection::wmSupportsDesktopWindows() {
  return wmSupports("_NET_WM_WINDOW_TYPE_DESKTOP");
}

bool X11Connection::wmSupports(const char* name) {
  if (wmCheckWindow() == 0) return false;
  return contains(property32(root_, "_NET_SUPPORTED"), atom(name));
}

void X11Connection::addEventMask(xcb_window_t window, uint32_t mask) {
  auto attrs = ownReply(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
  if (!attrs) return;
  const uint32_t wanted = attrs->your_event_mask | mask;
  if (wanted == attrs->your_event_mask) return;
  xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &wanted);
}

std::vector<PixelRect> X11Connection::clientWindowRects(
    const std::unordered_set<xcb_window_t>& exclude) {
  std::vector<uint32_t> clients = property32(root_, "_NET_CLIENT_LIST_STACKING");
  if (clients.empty()) clients = property32(root_, "_NET_CLIENT_LIST");
  const std::vector<uint32_t> current = property32(root_, "_NET_CURRENT_DESKTOP");
  const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
  const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  const xcb_atom_t desktopProp = atom("_NET_WM_DESKTOP");
  const xcb_atom_t stateProp = atom("_NET_WM_STATE");
  const xcb_atom_t typeProp = atom("_NET_WM_WINDOW_TYPE");
  const xcb_atom_t extentsProp = atom("_NET_FRAME_EXTENTS");

  struct Pending {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attrs;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t desktop, state, type, extents;
  };
  // Every request goes out before the first reply is awaited: one round trip.
  std::vector<Pending> pending;
  for (uint32_t w : clients) {
    if (exclude.count(w)) continue;
    auto prop = [&](xcb_atom_t a) {
      return xcb_get_property(connection_, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    };
    pending.push_back({w, xcb_get_window_attributes(connection_, w),
                       xcb_get_geometry(connection_, w),
                       xcb_translate_coordinates(connection_, w, root_, 0, 0), prop(desktopProp),
                       prop(stateProp), prop(typeProp), prop(extentsProp)});
  }

  std::vector<PixelRect> rects;
  for (const Pending& p : pending) {
    // Every reply is collected, even of windows skipped early, so none is left queued.
    auto attrs = ownReply(xcb_get_window_attributes_reply(connection_, p.attrs, nullptr));
    auto geometry = ownReply(xcb_get_geometry_reply(connection_, p.geometry, nullptr));
    auto origin = ownReply(xcb_translate_coordinates_reply(connection_, p.origin, nullptr));
    auto desktop = ownReply(xcb_get_property_reply(connection_, p.desktop, nullptr));
    auto state = ownReply(xcb_get_property_reply(connection_, p.state, nullptr));
    auto type = ownReply(xcb_get_property_reply(connection_, p.type, nullptr));
    auto extents = ownReply(xcb_get_property_reply(connection_, p.extents, nullptr));
    if (!attrs || !geometry || !origin) continue;  // gone meanwhile
    if (attrs->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const auto onDesktop = values32(desktop.get());
    if (!current.empty() && !onDesktop.empty() && onDesktop[0] != 0xFFFFFFFFu &&
        onDesktop[0] != current[0])
      continue;
    if (contains(values32(state.get()), hidden)) continue;
    if (contains(values32(type.get()), desktopType)) continue;

    PixelRect r{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    const auto frame = values32(extents.get());  // left, right, top, bottom
    if (frame.size() == 4) {
      r.x -= int(frame[0]);
      r.y -= int(frame[2]);
      r.width += int(frame[0] + frame[1]);
      r.height += int(frame[2] + frame[3]);
    }
    rects.push_back(r);
  }
  return rects;
}

void X11Connection::lower(xcb_window_t window) {
  const uint32_t below = XCB_STACK_MODE_BELOW;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
}

void X11Connection::flush() {
  xcb_flush(connection_);
}

}  // namespace pg
