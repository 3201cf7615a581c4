#pragma once
#include <wayland-client.h>

#include <functional>
#include <memory>

#include "app/desktop.h"
#include "desktop/frame_pacer.h"
#include "desktop/wayland/layer_surface_geometry.h"
#include "desktop/wayland/wallpaper_layer.h"
#include "platform/time/run_loop.h"

struct zwlr_layer_surface_v1;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace pg {

class FrameBudget;
class RenderThread;
class WaylandConnection;
class WaylandOutput;

// The wallpaper of one output on a layer-shell compositor: a surface on the bottom
// layer (or the background layer), anchored to every edge so the compositor sizes it
// to the output, taking neither keyboard nor pointer. On the background layer it
// spans the output under every panel (exclusive zone -1); on the bottom layer, which
// panels share, it takes what their exclusive zones leave (zone 0), so the order the
// compositor stacks them in never matters.
// Frames are recorded here and drawn by the render thread onto a wl_egl_window.
// The compositor paces them: after each frame the window waits for the surface's
// frame callback. A surface not called back is one the compositor does not show
// (a fullscreen window over it, say); after a while it counts as covered and
// wakes nobody until the callback comes.
class LayerWindow : public DisplayWindow {
 public:
  struct Parts {
    WaylandConnection& connection;
    FrameBudget& budget;
    RunLoop& loop;
    // Null when there is no GPU: the window is made but stays dark.
    std::function<RenderThread*()> renderThread;
    // Called as the window goes, unless it was shut down first.
    std::function<void(LayerWindow*)> gone;
    WallpaperLayer layer = WallpaperLayer::bottom;
  };
  LayerWindow(Parts parts, const std::shared_ptr<Display>& display, WaylandOutput* output);
  ~LayerWindow() override;

  void show() override;
  void hide() override;
  bool isVisible() const override;
  bool isOccluded() const override { return covered_ || starved_ || poweredOff_; }
  void setOcclusionChanged(std::function<void()> handler) override {
    occlusionChanged_ = std::move(handler);
  }
  void requestRedraw() override { pacer_.request(); }
  FramePace framePace() const override { return pacer_.pace(); }

  // The output it is on; null once the output is gone.
  WaylandOutput* output() const { return output_; }
  // The output's scale or power changed.
  void outputChanged();
  // A fullscreen window is on its output (or not).
  void setCovered(bool covered);
  // The output went away: the surface goes with it.
  void outputGone();
  // Takes the surface away for good (the desktop is going).
  void shutdown();

  bool configured() const { return configured_; }
  uint64_t framesDrawn() const { return pacer_.framesDrawn(); }
  uint64_t framesPresented() const { return pacer_.framesPresented(); }

 private:
  void create();
  void destroy();
  void configure(uint32_t serial, int width, int height);
  void closed();
  void applyGeometry();
  void frameRequested();
  void frameDone();
  void checkStarved();
  void setStarved(bool starved);
  void occlusionMayHaveChanged(bool before);

  Parts parts_;
  std::weak_ptr<Display> display_;
  WaylandOutput* output_;
  FramePacer pacer_;
  std::shared_ptr<LayerSurfaceGeometry> geometry_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  wl_callback* callback_ = nullptr;
  std::function<void()> occlusionChanged_;
  Timer starveTimer_;
  uint64_t waitingFor_ = 0;  // frames handed over when the callback was asked
  int width_ = 0;            // logical, as configured
  int height_ = 0;
  int preferredScale120_ = 0;  // fractional scale in 120ths; 0 until told
  bool configured_ = false;
  bool front_ = false;
  bool covered_ = false;
  bool starved_ = false;
  bool poweredOff_ = false;
  bool shutDown_ = false;
};

}  // namespace pg
