#pragma once
#include <xcb/xcb.h>

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/x11/icon_layer.h"

namespace pg {

class X11Connection;

// Keeps the wallpaper windows (override-redirect, so no window manager moves them
// up) in their place: right above or below the icon layers of other clients
// (planIconLayer), at the bottom where there are none. Looks at the root's
// children, bottom first, and restacks only a window of ours that is out of place,
// at most once per update, so it can run after every map, unmap and restack. A
// desktop that puts its window back over ours again and again (raising it on each
// click, say) is left there after a few tries within seconds: that screen then
// counts as covered, and the log says so once. An opaque icon layer is named once
// in the log too: its icons are hidden under the wallpaper (though they still take
// the clicks, which go through ours).
class IconLayerStacking {
 public:
  explicit IconLayerStacking(X11Connection& x) : x11_(x) {}

  struct Ours {
    xcb_window_t window = 0;
    PixelRect screen;
  };
  // `now` in seconds of the run loop; `children` the root's, bottom first.
  // Whether it asked for a restack (the stacking order changes shortly after).
  bool update(const std::vector<Ours>& ours, const std::vector<xcb_window_t>& children, double now);

  // The icon layers seen at the last update, bottom first.
  const std::vector<IconLayerWindow>& found() const { return found_; }
  // The child of the root that holds `window` (its frame, if any); 0 when gone.
  xcb_window_t topLevelOf(xcb_window_t window);

 private:
  // What a window of ours went through lately.
  struct History {
    std::vector<double> restacks;  // when, within the last few seconds
    uint32_t against = 0;          // the window it was placed against
    double gaveUpAt = 0;
  };
  History& historyOf(xcb_window_t window, uint32_t against);
  // Whether ours was left where it is against `against` and it is not time to try again.
  bool givenUp(xcb_window_t window, uint32_t against, double now);
  // Counts a restack; false (and given up, said once) when there were too many lately.
  bool mayRestack(xcb_window_t window, uint32_t against, const std::string& name, double now);
  std::vector<IconLayerWindow> scan(const std::vector<xcb_window_t>& children,
                                    const std::unordered_set<xcb_window_t>& skip);
  xcb_window_t desktopClientIn(xcb_window_t topLevel, int depth);
  // Whether any of `windows` is mapped, drawn and on `screen`.
  bool anyShownOn(const std::vector<xcb_window_t>& windows, const PixelRect& screen);
  bool inPlace(const std::vector<xcb_window_t>& children, xcb_window_t ours,
               const IconLayerWindow& theirs, IconLayerOrder order, const PixelRect& screen);
  void restack(xcb_window_t window, const IconLayerWindow& theirs, IconLayerOrder order);

  X11Connection& x11_;
  std::vector<IconLayerWindow> found_;
  std::set<std::string> reported_;
  std::map<xcb_window_t, History> history_;
  std::set<xcb_window_t> gaveUp_;
};

}  // namespace pg
