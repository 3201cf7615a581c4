#include "desktop/wayland/surface_window.h"

#include <wayland-egl.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland/wayland_output.h"
#include "fractional-scale-v1-client.h"
#include "platform/compositor/render_thread.h"
#include "platform/gpu/device.h"
#include "platform/gpu/window_surface.h"
#include "platform/log/log.h"
#include "scenes/display.h"
#include "viewporter-client.h"

namespace pg {
namespace {

// A frame not called back within this long (once drawn) is not being shown.
constexpr double kStarvedAfter = 1.5;

// The surface while the render thread has it: from the moment its sink is made
// until the window is removed, every request on its role, its wl_surface, viewport
// and EGL window goes out from here, so that each commit carries exactly what was
// meant for it. The main thread made the surface (and committed it once, bare)
// before, and destroys it after.
class SurfaceSink : public FrameSink {
 public:
  struct Surface {
    wl_surface* surface;
    std::function<void(uint32_t)> acknowledge;  // a configure of the role
    wp_viewport* viewport;                      // null without a viewporter
    std::shared_ptr<const SurfaceGeometry> geometry;
    // Where a frame callback asked for here goes back to the main thread, which
    // hears it (`listener` with `listenerData`) and destroys it.
    std::shared_ptr<std::atomic<wl_callback*>> callback;
    const wl_callback_listener* listener;
    void* listenerData;
  };
  explicit SurfaceSink(Surface s) : s_(std::move(s)) {}
  ~SurfaceSink() override {
    PG_CHECK_THREAD(renderThread_);
    egl_.reset();  // the EGL surface goes before the window it was made on
    if (window_) wl_egl_window_destroy(window_);
  }

  bool make(gpu::Context& context) {
    PG_CHECK_THREAD(renderThread_);
    applied_ = s_.geometry->get();
    if (applied_.bufferWidth <= 0 || applied_.bufferHeight <= 0) return false;
    acknowledge();
    windowWidth_ = applied_.bufferWidth;
    windowHeight_ = applied_.bufferHeight;
    window_ = wl_egl_window_create(s_.surface, windowWidth_, windowHeight_);
    if (!window_) {
      log("wayland: no EGL window for a wallpaper surface");
      return false;
    }
    sendScale();
    egl_ = gpu::WindowSurface::createOnNative(context, window_);
    return egl_ != nullptr;
  }

  bool makeCurrent() override {
    PG_CHECK_THREAD(renderThread_);
    // A new size takes effect with the next buffer, the one drawn now, after the
    // configure that asked for it is acknowledged.
    const SurfaceGeometry::Value now = s_.geometry->get();
    bool changed = false;
    if (!(now == applied_) && now.bufferWidth > 0 && now.bufferHeight > 0) {
      applied_ = now;
      acknowledge();
      changed = true;
    }
    const int w = scaledFromWidth_ > 0 ? scaledFromWidth_ : applied_.bufferWidth;
    const int h = scaledFromWidth_ > 0 ? scaledFromHeight_ : applied_.bufferHeight;
    if (w != windowWidth_ || h != windowHeight_) {
      windowWidth_ = w;
      windowHeight_ = h;
      wl_egl_window_resize(window_, w, h, 0, 0);
      changed = true;
    }
    if (changed) sendScale();
    return egl_->makeCurrent();
  }

  bool scaleFrom(int width, int height) override {
    PG_CHECK_THREAD(renderThread_);
    if (!s_.viewport) return false;
    scaledFromWidth_ = width > 0 && height > 0 ? width : 0;
    scaledFromHeight_ = width > 0 && height > 0 ? height : 0;
    return true;
  }

  int bufferAge() override { return egl_->bufferAge(); }

  bool present(const DrawList::Clip* damage) override {
    PG_CHECK_THREAD(renderThread_);
    requestCallback();
    if (!damage) return egl_->swapBuffers();
    const int rect[4] = {damage->x0, damage->y0, damage->x1, damage->y1};
    return egl_->swapBuffers(rect);
  }

 private:
  void acknowledge() {
    if (applied_.configureSerial == acked_) return;
    acked_ = applied_.configureSerial;
    s_.acknowledge(acked_);
  }

  // Surface state, applied by the commit the swap makes. A buffer drawn at a
  // scene's own size is shown at the surface's logical size by the viewport.
  void sendScale() {
    const bool scaled = scaledFromWidth_ > 0;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s_.surface)) >= 3)
      wl_surface_set_buffer_scale(s_.surface, scaled ? 1 : applied_.bufferScale);
    if (!s_.viewport) return;
    const int factor = std::max(1, applied_.bufferScale);
    const int w = applied_.viewWidth > 0 ? applied_.viewWidth : applied_.bufferWidth / factor;
    const int h = applied_.viewHeight > 0 ? applied_.viewHeight : applied_.bufferHeight / factor;
    if (scaled || applied_.viewWidth > 0)
      wp_viewport_set_destination(s_.viewport, w, h);
    else
      wp_viewport_set_destination(s_.viewport, -1, -1);  // the buffer's own size again
  }

  // The callback that paces the next frame rides on the commit of this one. The
  // main thread holds frames back until it is called back, so none is pending
  // here but after a frame that failed to show; that one still paces.
  void requestCallback() {
    if (s_.callback->load(std::memory_order_acquire)) return;
    wl_callback* callback = wl_surface_frame(s_.surface);
    // Set before the commit that sends it, so the main thread cannot hear it first.
    wl_callback_add_listener(callback, s_.listener, s_.listenerData);
    s_.callback->store(callback, std::memory_order_release);
  }

  Surface s_;
  SurfaceGeometry::Value applied_;
  uint32_t acked_ = 0;
  wl_egl_window* window_ = nullptr;
  int windowWidth_ = 0, windowHeight_ = 0;
  // The size frames are drawn at for the viewport to scale up; 0 while they are
  // drawn at the window's.
  int scaledFromWidth_ = 0, scaledFromHeight_ = 0;
  std::unique_ptr<gpu::WindowSurface> egl_;
  ThreadChecker renderThread_;
};

SurfaceWindow* self(void* data) {
  return static_cast<SurfaceWindow*>(data);
}

}  // namespace

SurfaceWindow::SurfaceWindow(WindowHost& host, WaylandConnection& connection,
                             const std::shared_ptr<Display>& display, WaylandOutput* output)
    : WallpaperWindow(host, display),
      connection_(connection),
      output_(output),
      geometry_(std::make_shared<SurfaceGeometry>()),
      callback_(std::make_shared<std::atomic<wl_callback*>>(nullptr)) {
  pacer().willSubmit = [this] { frameRequested(); };
  if (output_) setOccludedBy(kPoweredOff, output_->poweredOff());
}

SurfaceWindow::~SurfaceWindow() = default;

void SurfaceWindow::releaseSurface() {
  if (!isShutDown()) destroyNative();
}

void SurfaceWindow::create() {
  WaylandConnection& c = connection_;
  if (!output_ || c.lost()) return;
  surface_ = wl_compositor_create_surface(c.compositor());
  if (c.viewporter()) viewport_ = wp_viewporter_get_viewport(c.viewporter(), surface_);
  if (c.viewporter() && c.fractionalScale()) {
    fractional_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(c.fractionalScale(), surface_);
    static const wp_fractional_scale_v1_listener listener = {
        [](void* data, wp_fractional_scale_v1*, uint32_t scale) {
          auto* w = self(data);
          if (scale == uint32_t(w->preferredScale120_)) return;
          w->preferredScale120_ = int(scale);
          if (w->configured_) w->applyGeometry();
        }};
    wp_fractional_scale_v1_add_listener(fractional_, &listener, this);
  }
  if (!makeRole(surface_)) {
    destroyNative();
    return;
  }
  // The first commit carries no buffer; the compositor answers with a configure.
  wl_surface_commit(surface_);
  c.flush();
}

void SurfaceWindow::configure(uint32_t serial, int width, int height) {
  if (width <= 0 || height <= 0) {
    // Ours to choose: the output's size.
    const ScreenInfo info = output_ ? output_->info() : ScreenInfo{};
    if (width <= 0) width = int(info.width);
    if (height <= 0) height = int(info.height);
  }
  width_ = width;
  height_ = height;
  serial_ = serial;
  applyGeometry();
  if (!configured_) {
    configured_ = true;
    // Made on the render thread: making it here would wait for the context.
    SurfaceSink::Surface s{surface_,  acknowledger(),  viewport_, geometry_,
                           callback_, &kFrameListener, this};
    attachSurface([s](gpu::Device& device) -> std::unique_ptr<FrameSink> {
      auto sink = std::make_unique<SurfaceSink>(s);
      if (!sink->make(device.context())) return nullptr;
      return sink;
    });
    setDrawing(front());
  }
  // The render thread acknowledges it with the first buffer of the new size; with
  // none to draw, the surface is ours alone.
  if (!hasSurface()) acknowledger()(serial);
  connection_.flush();
}

void SurfaceWindow::applyGeometry() {
  if (width_ <= 0 || height_ <= 0) return;
  SurfaceGeometry::Value v;
  double scale = 1;
  if (viewport_ && preferredScale120_ > 0) {
    // Drawn at the output's device pixels, shown at the logical size.
    scale = preferredScale120_ / 120.0;
    v.bufferWidth = int(std::lround(width_ * scale));
    v.bufferHeight = int(std::lround(height_ * scale));
    v.viewWidth = width_;
    v.viewHeight = height_;
  } else {
    const int factor = output_ ? output_->integerScale() : 1;
    scale = factor;
    v.bufferWidth = width_ * factor;
    v.bufferHeight = height_ * factor;
    v.bufferScale = factor;
  }
  v.configureSerial = serial_;
  geometry_->set(v);
  setPixelSize(v.bufferWidth, v.bufferHeight, scale);
}

void SurfaceWindow::closed() {
  log("wayland: the compositor closed a wallpaper surface");
  destroyNative();
}

void SurfaceWindow::destroyNative() {
  // The EGL window goes before its surface; this waits for a frame in flight.
  detachSurface();
  starveTimer_.invalidate();
  // Asked for by the render thread, which is done with the surface now.
  if (wl_callback* pending = callback_->exchange(nullptr)) wl_callback_destroy(pending);
  awaitingCallback_ = false;
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
  if (viewport_) wp_viewport_destroy(viewport_);
  destroyRole();
  if (surface_) wl_surface_destroy(surface_);
  const bool had = surface_ != nullptr;
  fractional_ = nullptr;
  viewport_ = nullptr;
  surface_ = nullptr;
  configured_ = false;
  preferredScale120_ = 0;
  if (had) connection_.flush();
  setOccludedBy(kStarved, false);
}

void SurfaceWindow::showNative() {
  if (!surface_) create();
  setDrawing(configured_);
}

// A wallpaper surface is hidden by taking it away; showing it again makes a new one.
void SurfaceWindow::hideNative() {
  destroyNative();
}

const wl_callback_listener SurfaceWindow::kFrameListener = {
    [](void* data, wl_callback* callback, uint32_t) { self(data)->frameDone(callback); }};

// The frame about to be handed over asks for the callback on its own commit.
void SurfaceWindow::frameRequested() {
  awaitingCallback_ = true;
  pacer().setHeld(true);
  waitingFor_ = framesDrawn() + 1;  // counting the one about to be handed over
  starveTimer_ = host().loop().after(kStarvedAfter, [this] { checkStarved(); });
}

void SurfaceWindow::frameDone(wl_callback* callback) {
  wl_callback* expected = callback;
  callback_->compare_exchange_strong(expected, nullptr);
  wl_callback_destroy(callback);
  awaitingCallback_ = false;
  starveTimer_.invalidate();
  setOccludedBy(kStarved, false);
  pacer().setHeld(false);
}

void SurfaceWindow::checkStarved() {
  starveTimer_.invalidate();
  if (!awaitingCallback_) return;
  // Not drawn yet (a busy machine keeps the render thread waiting): the
  // compositor cannot have called back.
  if (hasSurface() && !pacer().failed() && framesPresented() < waitingFor_) {
    starveTimer_ = host().loop().after(kStarvedAfter, [this] { checkStarved(); });
    return;
  }
  setOccludedBy(kStarved, true);
}

void SurfaceWindow::outputChanged() {
  PG_CHECK_THREAD(mainThread());
  if (!output_) return;
  if (configured_) applyGeometry();
  setOccludedBy(kPoweredOff, output_->poweredOff());
}

void SurfaceWindow::outputGone() {
  PG_CHECK_THREAD(mainThread());
  destroyNative();
  output_ = nullptr;
}

}  // namespace pg
