#pragma once
#include <wayland-client.h>

#include <memory>

#include "desktop/wayland/surface_window.h"
#include "desktop/wayland/wallpaper_layer.h"

struct zwlr_layer_surface_v1;

namespace pg {

// The wallpaper of one output on a layer-shell compositor: a surface on the bottom
// layer (or the background layer), anchored to every edge so the compositor sizes it
// to the output, taking neither keyboard nor pointer. On the background layer it
// spans the output under every panel (exclusive zone -1); on the bottom layer, which
// panels share, it takes what their exclusive zones leave (zone 0), so the order the
// compositor stacks them in never matters.
class LayerWindow : public SurfaceWindow {
 public:
  // `connection` outlives the window; `output` may be null (the window stays dark).
  LayerWindow(WindowHost& host, WaylandConnection& connection, WallpaperLayer layer,
              const std::shared_ptr<Display>& display, WaylandOutput* output);
  ~LayerWindow() override;

 private:
  bool makeRole(wl_surface* surface) override;
  void destroyRole() override;
  std::function<void(uint32_t)> acknowledger() const override;

  WallpaperLayer wallpaperLayer_;
  zwlr_layer_surface_v1* layer_ = nullptr;
};

}  // namespace pg
