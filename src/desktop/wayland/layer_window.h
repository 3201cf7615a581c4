#pragma once
#include <wayland-client.h>

#include <atomic>
#include <functional>
#include <memory>

#include "desktop/wallpaper_window.h"
#include "desktop/wayland/layer_surface_geometry.h"
#include "desktop/wayland/wallpaper_layer.h"
#include "platform/time/run_loop.h"

struct zwlr_layer_surface_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace pg {

class WaylandConnection;
class WaylandOutput;

// The wallpaper of one output on a layer-shell compositor: a surface on the bottom
// layer (or the background layer), anchored to every edge so the compositor sizes it
// to the output, taking neither keyboard nor pointer. On the background layer it
// spans the output under every panel (exclusive zone -1); on the bottom layer, which
// panels share, it takes what their exclusive zones leave (zone 0), so the order the
// compositor stacks them in never matters.
// Frames are recorded here and drawn by the render thread onto a wl_egl_window.
// The surface has one owner at a time: the main thread makes it and commits it
// bare, the render thread sends every request on it from its first buffer on
// (acknowledging configures, scale, viewport, the frame callback, the commit), and
// the main thread destroys it once the render thread has let go. The compositor
// paces the frames: each asks for the surface's frame callback on its own commit,
// and the window waits for it before the next. A surface not called back is one the compositor does
// not show (a fullscreen window over it, say); after a while it counts as covered and wakes nobody
// until the callback comes.
class LayerWindow : public WallpaperWindow {
 public:
  // `connection` outlives the window; `output` may be null (the window stays dark).
  LayerWindow(WindowHost& host, WaylandConnection& connection, WallpaperLayer layer,
              const std::shared_ptr<Display>& display, WaylandOutput* output);
  ~LayerWindow() override;

  // The output it is on; null once the output is gone.
  WaylandOutput* output() const { return output_; }
  // The output's scale or power changed.
  void outputChanged();
  // The output went away: the surface goes with it.
  void outputGone();

  bool configured() const { return configured_; }

 private:
  // Not called back for a while: the compositor does not show it.
  static constexpr unsigned kStarved = kCovered << 1;
  static constexpr unsigned kPoweredOff = kCovered << 2;
  void showNative() override;
  void hideNative() override;
  bool nativeVisible() const override { return configured_; }
  void destroyNative() override;
  void create();
  void configure(uint32_t serial, int width, int height);
  void closed();
  void applyGeometry();
  void frameRequested();
  void frameDone(wl_callback* callback);
  static const wl_callback_listener kFrameListener;
  void checkStarved();

  WaylandConnection& connection_;
  WallpaperLayer wallpaperLayer_;
  WaylandOutput* output_;
  std::shared_ptr<LayerSurfaceGeometry> geometry_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  // The frame callback the render thread asked for and nobody has heard yet.
  std::shared_ptr<std::atomic<wl_callback*>> callback_;
  bool awaitingCallback_ = false;  // a frame handed over waits for its callback
  uint32_t serial_ = 0;            // the last configure's
  Timer starveTimer_;
  uint64_t waitingFor_ = 0;  // frames handed over when the callback was asked
  int width_ = 0;            // logical, as configured
  int height_ = 0;
  int preferredScale120_ = 0;  // fractional scale in 120ths; 0 until told
  bool configured_ = false;
};

}  // namespace pg
