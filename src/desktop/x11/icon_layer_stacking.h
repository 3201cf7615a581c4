#pragma once
#include <xcb/xcb.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/x11/icon_layer.h"

namespace pg {

class X11Connection;

// Keeps the wallpaper windows in their place among the icon layers of other
// clients (planIconLayer): looks at the root's children, bottom first, and
// restacks only a window of ours that is out of place, so it can run after every
// map, unmap and restack without fighting anyone. An opaque icon layer is named
// once in the log: its icons are hidden under the wallpaper.
class IconLayerStacking {
 public:
  explicit IconLayerStacking(X11Connection& x) : x11_(x) {}

  struct Ours {
    xcb_window_t window = 0;
    PixelRect screen;
  };
  void update(const std::vector<Ours>& ours);

  // The icon layers seen at the last update, bottom first.
  const std::vector<IconLayerWindow>& found() const { return found_; }

 private:
  std::vector<xcb_window_t> rootChildren();
  std::vector<IconLayerWindow> scan(const std::vector<xcb_window_t>& children,
                                    const std::unordered_set<xcb_window_t>& skip);
  xcb_window_t desktopClientIn(xcb_window_t topLevel, int depth);
  xcb_window_t topLevelOf(xcb_window_t window);
  void restack(xcb_window_t window, xcb_window_t topLevel, const IconLayerWindow& theirs,
               IconLayerOrder order);

  X11Connection& x11_;
  std::vector<IconLayerWindow> found_;
  std::set<std::string> reported_;
};

}  // namespace pg
