/*
 * Asks the compositor for the free size of an output and turns it into insets. The constructor
 * commits a surface without a buffer, each configure event stores the size and calls `changed`
 * when it differs, and `insets` computes from the last stored size on demand.
 */
#include "desktop/wayland/usable_area.h"

#include <algorithm>

#include "desktop/wayland/layer_shell_protocol.h"
#include "desktop/wayland/span_output.h"
#include "desktop/wayland/wayland_connection.h"

namespace pg {
namespace {
constexpr const char* kNamespace = "pellory-garden-usable-area";
}  // namespace

EdgeInsets insetsFromUsableSize(double width, double height, int usableWidth, int usableHeight) {
  // Covers the time before the first configure too, when the stored size is still 0 x 0.
  if (usableWidth <= 0 || usableHeight <= 0 || usableWidth > width || usableHeight > height)
    return {};
  // A 1920 x 1080 output with 1920 x 1040 usable gives across 0 and down 40, so 40 is kept clear
  // at both top and bottom.
  const double across = width - usableWidth, down = height - usableHeight;
  return {down, across, down, across};
}

UsableArea::UsableArea(WaylandConnection& c, wl_output* output) {
  if (!c.layerShell() || !c.compositor()) return;
  surface_ = wl_compositor_create_surface(c.compositor());
  layer_ = zwlr_layer_shell_v1_get_layer_surface(c.layerShell(), surface_, output,
                                                 ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kNamespace);
  spanOutputWithoutInput(c.compositor(), surface_, layer_, 0);
  static const zwlr_layer_surface_v1_listener listener = {
      [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
        static_cast<UsableArea*>(data)->configure(serial, int(w), int(h));
      },
      // closed: the output is going; its owner goes with it.
      [](void*, zwlr_layer_surface_v1*) {}};
  zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
  // Without a buffer it is never shown; the compositor answers with the size.
  wl_surface_commit(surface_);
}

UsableArea::~UsableArea() {
  // The role object goes before the wl_surface that carries it.
  if (layer_) zwlr_layer_surface_v1_destroy(layer_);
  if (surface_) wl_surface_destroy(surface_);
}

void UsableArea::configure(uint32_t serial, int width, int height) {
  zwlr_layer_surface_v1_ack_configure(layer_, serial);
  // A repeated size is acknowledged above but not announced.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  if (changed) changed();
}

EdgeInsets UsableArea::insets(double width, double height) const {
  return insetsFromUsableSize(width, height, width_, height_);
}

}  // namespace pg
