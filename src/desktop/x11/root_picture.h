#pragma once
#include <xcb/xcb.h>

#include <vector>

#include "desktop/x11/covered_screens.h"
#include "platform/image/image.h"

namespace pg {

// The root window's background where the desktop has no picture of its own (bare
// window managers): a still of the wallpaper's last frames, so stopping it leaves
// that instead of black. Set the usual way, so see-through terminals and panels
// use it too: a pixmap kept by the server after we disconnect (RetainPermanent)
// named by _XROOTPMAP_ID and ESETROOT_PMAP_ID. A picture the user or their desktop
// set is never replaced.
class RootPicture {
 public:
  struct Still {
    PixelRect at;  // root pixels
    Image frame;   // scaled to `at` when its size differs
  };

  // Whether the root shows no picture but ours (none, or one we left).
  static bool free(xcb_connection_t* c, xcb_window_t root);
  // Leaves `stills` (black elsewhere) as the root's background when it is free;
  // the picture we left before goes. False, logged, when it cannot.
  static bool leave(const std::vector<Still>& stills);
};

}  // namespace pg
