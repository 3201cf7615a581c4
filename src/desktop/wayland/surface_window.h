#pragma once
#include <wayland-client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "desktop/wallpaper_window.h"
#include "desktop/wayland/surface_geometry.h"
#include "platform/time/run_loop.h"

struct wp_viewport;
struct wp_fractional_scale_v1;

namespace pg {

class WaylandConnection;
class WaylandOutput;

// The wallpaper of one output as a wl_surface of our own connection, whatever role
// the compositor gives it (a layer surface, a plain toplevel): the subclass makes
// and ends the role and tells each configure; this does the rest.
// Frames are recorded here and drawn by the render thread onto a wl_egl_window.
// The surface has one owner at a time: the main thread makes it and commits it
// bare, the render thread sends every request on it from its first buffer on
// (acknowledging configures, scale, viewport, the frame callback, the commit), and
// the main thread destroys it once the render thread has let go. The compositor
// paces the frames: each asks for the surface's frame callback on its own commit,
// and the window waits for it before the next. A surface not called back is one the
// compositor does not show (a fullscreen window over it, say); after a while it
// counts as covered and wakes nobody until the callback comes.
class SurfaceWindow : public WallpaperWindow {
 public:
  ~SurfaceWindow() override;

  // The output it is on; null once the output is gone.
  WaylandOutput* output() const { return output_; }
  // The output's scale or power changed.
  void outputChanged();
  // The output went away: the surface goes with it.
  void outputGone();

  bool configured() const { return configured_; }

 protected:
  // Not called back for a while: the compositor does not show it.
  static constexpr unsigned kStarved = kCovered << 1;
  static constexpr unsigned kPoweredOff = kCovered << 2;
  // The first bit free for a subclass's own reasons.
  static constexpr unsigned kFirstRoleReason = kCovered << 3;

  // `connection` outlives the window; `output` may be null (the window stays dark).
  SurfaceWindow(WindowHost& host, WaylandConnection& connection,
                const std::shared_ptr<Display>& display, WaylandOutput* output);

  // Gives the new, bare `surface` its role and listens to it; false when this
  // compositor offers no such role (the window stays dark).
  virtual bool makeRole(wl_surface* surface) = 0;
  // Ends the role; the render thread has let go of the surface by now.
  virtual void destroyRole() = 0;
  // What acknowledges a configure of the role, run by whichever thread owns the
  // surface at the time (so it touches nothing but the role's proxy).
  virtual std::function<void(uint32_t serial)> acknowledger() const = 0;

  // The role's configure: a size in logical pixels, zero for ours to choose.
  void configure(uint32_t serial, int width, int height);
  // The compositor took the role away for good: the surface goes.
  void closed();
  // Every subclass's destructor ends with it: the role is the subclass's.
  void releaseSurface();

  WaylandConnection& connection() const { return connection_; }

 private:
  void showNative() override;
  void hideNative() override;
  bool nativeVisible() const override { return configured_; }
  void destroyNative() override;
  void create();
  void applyGeometry();
  void frameRequested();
  void frameDone(wl_callback* callback);
  static const wl_callback_listener kFrameListener;
  void checkStarved();

  WaylandConnection& connection_;
  WaylandOutput* output_;
  std::shared_ptr<SurfaceGeometry> geometry_;
  wl_surface* surface_ = nullptr;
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
