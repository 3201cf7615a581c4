/*
 * Keeps each wallpaper window at its place among the children of the root, which are passed in
 * bottom first. A pass of `update` resolves our windows to their top-levels, collects the
 * desktop-type windows of other clients, has planIconLayer choose a side and sends a restack only
 * where the given order is wrong. A history per window counts recent moves, so a desktop that
 * keeps raising its own window is left on top for a while instead of both sides trading places
 * endlessly. The history outlives the pass, so `now` must come from the same clock, in seconds, on
 * every call.
 */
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
  // The length is counted in 32-bit units, so up to 1024 bytes are read.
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

// The comparisons are strict, so rectangles that only share an edge do not overlap: a screen from
// 0 to 1920 and a window starting at 1920 give 1920 < 1920, which is false.
bool overlaps(const PixelRect& a, const PixelRect& b) {
  return std::max(a.x, b.x) < std::min(a.x + a.width, b.x + b.width) &&
         std::max(a.y, b.y) < std::min(a.y + a.height, b.y + b.height);
}

// A desktop raising its window over ours this often within this many seconds is in
// a fight with us: ours is left under it, and tried again after a while.
constexpr int kMaxRestacks = 5;
constexpr double kRestackSpan = 3;
constexpr double kRetryAfter = 60;

}  // namespace

// Climbs from parent to parent until the next one is the root. Returns 0 when a query fails, as
// for a window already destroyed, or after 16 steps; `update` then leaves that window out of the
// pass.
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
  // The first type listed settles it. A window that has a type but not the desktop one ends the
  // search here, and its children are not looked at.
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

// Keeps the order of `children`, because planIconLayer relies on bottom first to find the topmost
// layer.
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
    // Depth 2 covers the top-level itself, its children and their children.
    const xcb_window_t client = desktopClientIn(top, 2);
    if (!client) continue;
    // Ours on their way to or from the screen are not someone else's icons.
    const std::vector<uint32_t> pid = x11_.property32(client, "_NET_WM_PID");
    if (!pid.empty() && pid[0] == uint32_t(getpid())) continue;
    // The top-level is a child of the root, so its position is already in root coordinates. The
    // client's geometry is relative to its own parent and serves only for depth and size.
    auto frame = ownReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    auto inner = ownReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, client), nullptr));
    if (!frame || !inner) continue;
    IconLayerWindow w;
    w.client = client;
    w.topLevel = top;
    w.rect = {frame->x, frame->y, frame->width, frame->height};
    // With an alpha channel, unless it paints its own picture all over it.
    w.alpha = inner->depth == 32 && !x11_.paintedOpaque(client, inner->width, inner->height);
    w.name = windowClass(c, client);
    if (w.name.empty()) w.name = "window " + std::to_string(client);
    out.push_back(std::move(w));
  }
  return out;
}

// Only viewable windows that can show pixels count; an input-only window hides nothing. A window
// that vanished since the list was made gives no reply and is passed over.
bool IconLayerStacking::anyShownOn(const std::vector<xcb_window_t>& windows,
                                   const PixelRect& screen) {
  xcb_connection_t* c = x11_.connection();
  for (xcb_window_t w : windows) {
    auto attrs =
        ownReply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE ||
        attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
      continue;
    auto g = ownReply(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (g && overlaps(screen, {g->x, g->y, g->width, g->height})) return true;
  }
  return false;
}

// `against` is the client of the icon layer, or 0 when the wallpaper belongs at the very bottom.
IconLayerStacking::History& IconLayerStacking::historyOf(xcb_window_t window, uint32_t against) {
  History& h = history_[window];
  // Another place (a desktop started again, an icon layer come or gone): a fresh start.
  if (h.against != against) {
    h = History{{}, against, 0};
    gaveUp_.erase(window);
  }
  return h;
}

// Also ends the wait once it is over: given up at second 100, this holds until 160, then the old
// restacks are dropped and a full set of tries is available again.
bool IconLayerStacking::givenUp(xcb_window_t window, uint32_t against, double now) {
  History& h = historyOf(window, against);
  if (!gaveUp_.count(window)) return false;
  if (now < h.gaveUpAt + kRetryAfter) return true;
  gaveUp_.erase(window);
  h.restacks.clear();
  return false;
}

// A true result is booked as a restack, so ask only when one is about to follow. With restacks at
// 0, 0.5, 1, 1.5 and 2, a request at 2.5 finds five within the span and gives up; had it come at
// 3.5, the one at 0 would have expired and it would pass.
bool IconLayerStacking::mayRestack(xcb_window_t window, uint32_t against, const std::string& name,
                                   double now) {
  History& h = historyOf(window, against);
  h.restacks.erase(std::remove_if(h.restacks.begin(), h.restacks.end(),
                                  [&](double t) { return t < now - kRestackSpan; }),
                   h.restacks.end());
  if (int(h.restacks.size()) < kMaxRestacks) {
    h.restacks.push_back(now);
    return true;
  }
  gaveUp_.insert(window);
  h.gaveUpAt = now;
  // The prefix keeps this notice apart from the one about opaque windows, which stores the bare
  // name in the same set.
  if (reported_.insert("raises " + name).second)
    log("desktop: \"" + name +
        "\" keeps putting its window over the wallpaper; leaving it there for now, so that "
        "screen counts as covered and pauses");
  return false;
}

// `theirs` must come from a scan of these same `children`, so that its top-level is found in the
// list.
bool IconLayerStacking::inPlace(const std::vector<xcb_window_t>& children, xcb_window_t ours,
                                const IconLayerWindow& theirs, IconLayerOrder order,
                                const PixelRect& screen) {
  const auto mine = std::find(children.begin(), children.end(), ours);
  const auto other = std::find(children.begin(), children.end(), theirs.topLevel);
  // Anywhere below will do, even with other windows in between.
  if (order == IconLayerOrder::below) return mine < other;
  if (mine < other) return false;
  // Right above theirs: a window the window manager put just above its desktop's
  // (a new one, say) must not end up under ours.
  return !anyShownOn(std::vector<xcb_window_t>(other + 1, mine), screen);
}

bool IconLayerStacking::update(const std::vector<Ours>& ours,
                               const std::vector<xcb_window_t>& children, double now) {
  std::unordered_set<xcb_window_t> ourTops;
  std::vector<xcb_window_t> tops;
  for (const Ours& o : ours) {
    // One entry for each of ours, 0 where there is no top-level, so that `tops` and `ours` share
    // their indexes.
    tops.push_back(o.window ? topLevelOf(o.window) : 0);
    if (tops.back()) ourTops.insert(tops.back());
  }
  found_ = scan(children, ourTops);
  const bool composited = !found_.empty() && x11_.compositingManagerRunning();
  bool restacked = false;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (!tops[i]) continue;
    const auto plan = planIconLayer(ours[i].screen, found_, composited);
    if (!plan) {
      // Nothing of the desktop's here: the very bottom, above the root alone.
      const auto at = std::find(children.begin(), children.end(), tops[i]);
      // The windows before `at` are those below ours. mayRestack stands last, so no try is used up
      // when nothing is shown below or we have given up.
      if (!anyShownOn(std::vector<xcb_window_t>(children.begin(), at), ours[i].screen) ||
          givenUp(ours[i].window, 0, now) ||
          !mayRestack(ours[i].window, 0, "a window under the wallpaper", now))
        continue;
      x11_.lower(tops[i]);
      restacked = true;
      continue;
    }
    const IconLayerWindow& theirs = found_[plan->index];
    if (plan->order == IconLayerOrder::above && reported_.insert(theirs.name).second)
      log("desktop: \"" + theirs.name +
          "\" shows the desktop icons in an opaque window (or in a transparent one with no "
          "compositing manager running); the wallpaper stays above it, so its icons are hidden "
          "while the wallpaper shows, and clicks still reach them");
    // Given up on: under theirs, where the desktop wants its window, and covered.
    IconLayerOrder order =
        givenUp(ours[i].window, theirs.client, now) ? IconLayerOrder::below : plan->order;
    if (inPlace(children, tops[i], theirs, order, ours[i].screen)) continue;
    // Only moves above theirs are counted. When the tries run out, ours goes below instead, and
    // often is there already because the desktop has just raised its window.
    if (order == IconLayerOrder::above &&
        !mayRestack(ours[i].window, theirs.client, theirs.name, now)) {
      order = IconLayerOrder::below;
      if (inPlace(children, tops[i], theirs, order, ours[i].screen)) continue;
    }
    restack(tops[i], theirs, order);
    restacked = true;
  }
  // The requests wait in xcb's buffer until this one flush sends them together.
  if (restacked) x11_.flush();
  return restacked;
}

void IconLayerStacking::restack(xcb_window_t window, const IconLayerWindow& theirs,
                                IconLayerOrder order) {
  // Nobody manages ours: placed against their top-level directly.
  const uint32_t values[] = {
      theirs.topLevel,
      uint32_t(order == IconLayerOrder::below ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE)};
  // X accepts a sibling only when both windows have the same parent, hence top-levels on both
  // sides. The values must follow the order of the mask bits: sibling first, then stack mode.
  xcb_configure_window(x11_.connection(), window,
                       XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
}

}  // namespace pg
