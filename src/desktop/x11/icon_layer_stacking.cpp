#include "desktop/x11/icon_layer_stacking.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "desktop/x11/x11_connection.h"
#include "platform/log/log.h"

namespace pg {
namespace {

// A window's class from WM_CLASS ("instance\0Class\0"), else its instance.
std::string windowClass(xcb_connection_t* c, xcb_window_t w) {
  auto reply = ownReply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
  if (!reply) return {};
  const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const int n = xcb_get_property_value_length(reply.get());
  const std::string all(data, size_t(std::max(n, 0)));
  const auto nul = all.find('\0');
  if (nul == std::string::npos) return all;
  const std::string instance = all.substr(0, nul);
  std::string cls = all.substr(nul + 1);
  if (const auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
  return instance.empty() ? cls : instance;
}

}  // namespace

std::vector<xcb_window_t> IconLayerStacking::rootChildren() {
  xcb_connection_t* c = x11_.connection();
  auto tree = ownReply(xcb_query_tree_reply(c, xcb_query_tree(c, x11_.root()), nullptr));
  if (!tree) return {};
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(tree.get()));
}

xcb_window_t IconLayerStacking::topLevelOf(xcb_window_t window) {
  xcb_connection_t* c = x11_.connection();
  for (int guard = 0; guard < 16; ++guard) {
    auto tree = ownReply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return 0;
    if (tree->parent == x11_.root() || tree->parent == 0) return window;
    window = tree->parent;
  }
  return 0;
}

// The desktop-type client inside `topLevel`: itself when unframed, else a child of
// the frame (window managers nest the client one or two windows deep).
xcb_window_t IconLayerStacking::desktopClientIn(xcb_window_t topLevel, int depth) {
  const std::vector<uint32_t> type = x11_.property32(topLevel, "_NET_WM_WINDOW_TYPE");
  if (!type.empty())
    return type[0] == x11_.atom("_NET_WM_WINDOW_TYPE_DESKTOP") ? topLevel : xcb_window_t(0);
  if (depth == 0) return 0;
  xcb_connection_t* c = x11_.connection();
  auto tree = ownReply(xcb_query_tree_reply(c, xcb_query_tree(c, topLevel), nullptr));
  if (!tree) return 0;
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
    if (xcb_window_t found = desktopClientIn(kids[i], depth - 1)) return found;
  return 0;
}

std::vector<IconLayerWindow> IconLayerStacking::scan(const std::vector<xcb_window_t>& children,
                                                     const std::unordered_set<xcb_window_t>& skip) {
  xcb_connection_t* c = x11_.connection();
  std::vector<IconLayerWindow> out;
  for (xcb_window_t top : children) {
    if (skip.count(top)) continue;
    auto attrs =
        ownReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
        attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    const xcb_window_t client = desktopClientIn(top, 2);
    if (!client) continue;
    // Ours on their way to or from the screen are not someone else's icons.
    const std::vector<uint32_t> pid = x11_.property32(client, "_NET_WM_PID");
    if (!pid.empty() && pid[0] == uint32_t(getpid())) continue;
    auto frame = ownReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    auto inner = ownReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr));
    if (!frame || !inner) continue;
    IconLayerWindow w;
    w.client = client;
    w.topLevel = top;
    w.rect = {frame->x, frame->y, frame->width, frame->height};
    w.alpha = inner->depth == 32;
    w.name = windowClass(c, client);
    if (w.name.empty()) w.name = "window " + std::to_string(client);
    out.push_back(std::move(w));
  }
  return out;
}

void IconLayerStacking::update(const std::vector<Ours>& ours) {
  std::unordered_set<xcb_window_t> ourTops;
  std::vector<xcb_window_t> tops;
  for (const Ours& o : ours) {
    tops.push_back(o.window ? topLevelOf(o.window) : 0);
    if (tops.back()) ourTops.insert(tops.back());
  }
  const std::vector<xcb_window_t> children = rootChildren();
  found_ = scan(children, ourTops);
  if (found_.empty()) return;
  auto indexOf = [&](xcb_window_t w) {
    return std::find(children.begin(), children.end(), w) - children.begin();
  };
  bool restacked = false;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (!tops[i]) continue;
    const auto plan = planIconLayer(ours[i].screen, found_);
    if (!plan) continue;
    const IconLayerWindow& theirs = found_[plan->index];
    if (plan->order == IconLayerOrder::above && reported_.insert(theirs.name).second)
      log("desktop: \"" + theirs.name +
          "\" shows the desktop icons in an opaque window; the wallpaper stays above it, so "
          "its icons are hidden while the wallpaper shows");
    const auto mine = indexOf(tops[i]), other = indexOf(theirs.topLevel);
    const bool inPlace = plan->order == IconLayerOrder::below ? mine < other : mine > other;
    if (inPlace) continue;
    restack(ours[i].window, tops[i], theirs, plan->order);
    restacked = true;
  }
  if (restacked) x11_.flush();
}

void IconLayerStacking::restack(xcb_window_t window, xcb_window_t topLevel,
                                const IconLayerWindow& theirs, IconLayerOrder order) {
  xcb_connection_t* c = x11_.connection();
  const uint32_t mode =
      order == IconLayerOrder::below ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
  auto attrs =
      ownReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (attrs && attrs->override_redirect && topLevel == window) {
    // Nobody manages ours: place it against their top-level directly.
    const uint32_t values[] = {theirs.topLevel, mode};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    return;
  }
  if (x11_.wmSupports("_NET_RESTACK_WINDOW")) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = x11_.atom("_NET_RESTACK_WINDOW");
    e.data.data32[0] = 2;  // a pager's request: carried out as asked
    e.data.data32[1] = theirs.client;
    e.data.data32[2] = mode;
    xcb_send_event(c, 0, x11_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    return;
  }
  // Desktop windows share the lowest layer: the bottom or the top of it is the place.
  xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
}

}  // namespace pg
