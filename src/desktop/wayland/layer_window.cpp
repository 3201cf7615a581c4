/*
 * Gives a wallpaper surface its layer-shell role. The base class calls `makeRole` on a bare
 * surface and commits it afterwards, so the size, anchors and zone set here go out with that first
 * commit. The compositor's answers come back through the listener to the base class's `configure`
 * and `closed`.
 */
#include "desktop/wayland/layer_window.h"

#include "desktop/wayland/layer_shell_protocol.h"
#include "desktop/wayland/span_output.h"
#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland/wayland_output.h"

namespace pg {
namespace {
constexpr const char* kNamespace = "pellory-garden";
}  // namespace

LayerWindow::LayerWindow(WindowHost& host, WaylandConnection& connection, WallpaperLayer layer,
                         const std::shared_ptr<Display>& display, WaylandOutput* output)
    : SurfaceWindow(host, connection, display, output), wallpaperLayer_(layer) {}

// Released here because `destroyNative` calls the virtual `destroyRole`, which no longer reaches
// this class once the base destructor runs.
LayerWindow::~LayerWindow() {
  releaseSurface();
}

bool LayerWindow::makeRole(wl_surface* surface) {
  WaylandConnection& c = connection();
  if (!c.layerShell()) return false;
  const bool bottom = wallpaperLayer_ == WallpaperLayer::bottom;
  layer_ = zwlr_layer_shell_v1_get_layer_surface(
      c.layerShell(), surface, output()->output(),
      bottom ? ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, kNamespace);
  // The compositor sizes it: to the whole output on the background layer, to what
  // the panels leave on the bottom layer.
  spanOutputWithoutInput(c.compositor(), surface, layer_, bottom ? 0 : -1);
  static const zwlr_layer_surface_v1_listener listener = {
      [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width, uint32_t height) {
        static_cast<LayerWindow*>(data)->configure(serial, int(width), int(height));
      },
      [](void* data, zwlr_layer_surface_v1*) { static_cast<LayerWindow*>(data)->closed(); }};
  zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
  return true;
}

void LayerWindow::destroyRole() {
  // Null when `makeRole` found no layer shell.
  if (layer_) zwlr_layer_surface_v1_destroy(layer_);
  layer_ = nullptr;
}

std::function<void(uint32_t)> LayerWindow::acknowledger() const {
  // Captures the proxy and not `this`, as the render thread may be the one to run it.
  return [layer = layer_](uint32_t serial) { zwlr_layer_surface_v1_ack_configure(layer, serial); };
}

}  // namespace pg
