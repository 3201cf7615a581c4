#pragma once
#include <wayland-client.h>

#include <functional>

#include "scenes/display.h"

struct zwlr_layer_surface_v1;

namespace pg {

class WaylandConnection;

// What the panels leave of one output, as the compositor tells it: an invisible
// layer surface (never given a buffer, no input) anchored to every edge with
// exclusive zone 0, which the compositor sizes to the usable area. Only the size
// is told, not where the area sits, so `insets` keeps text clear of panels on
// either side of each axis.
class UsableArea {
 public:
  UsableArea(WaylandConnection& connection, wl_output* output);
  ~UsableArea();
  UsableArea(const UsableArea&) = delete;
  UsableArea& operator=(const UsableArea&) = delete;

  // After the compositor told a new size.
  std::function<void()> changed;
  // What to keep clear on each edge of an output `width` x `height` points.
  EdgeInsets insets(double width, double height) const;

 private:
  void configure(uint32_t serial, int width, int height);

  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// The size-only answer as insets: what is missing across and down, kept clear on
// both sides. None when the compositor told nothing usable.
EdgeInsets insetsFromUsableSize(double width, double height, int usableWidth, int usableHeight);

}  // namespace pg
