/*
 * Keeps the part of a wallpaper window that is the same on each window system, and leaves the
 * native surface to virtual calls. Redraw requests and changes in the display's tree both end in
 * the pacer, while kept pictures are fetched or shown again through the render thread under the
 * pacer's id. That id is 0 while no surface is attached.
 */
#include "desktop/wallpaper_window.h"

#include "platform/layers/layer.h"
#include "scenes/display.h"

namespace pg {

WallpaperWindow::WallpaperWindow(WindowHost& host, const std::shared_ptr<Display>& display)
    : host_(host), display_(display), pacer_(display, host.frameBudget(), host.loop()) {
  host_.windowMade(*this);
}

// The tree observer captures `this`, so it is taken off a display that may outlive the window.
WallpaperWindow::~WallpaperWindow() {
  PG_CHECK_THREAD(mainThread_);
  if (auto d = display_.lock()) d->content()->setTreeObserver(nullptr);
  // A subclass has let go of its surface in its own destructor.
  detachSurface();
  if (!shutDown_) host_.windowGone(*this);
}

void WallpaperWindow::show() {
  PG_CHECK_THREAD(mainThread_);
  if (shutDown_) return;
  front_ = true;
  showNative();
}

void WallpaperWindow::hide() {
  PG_CHECK_THREAD(mainThread_);
  // Asked before `front_` falls, since `isVisible` depends on it.
  if (isVisible()) stopping();
  front_ = false;
  pacer_.setShown(false);
  hideNative();
}

bool WallpaperWindow::isVisible() const {
  PG_CHECK_THREAD(mainThread_);
  return front_ && nativeVisible();
}

bool WallpaperWindow::isOccluded() const {
  PG_CHECK_THREAD(mainThread_);
  return occluders_ != 0;
}

void WallpaperWindow::setOcclusionChanged(std::function<void()> handler) {
  PG_CHECK_THREAD(mainThread_);
  occlusionChanged_ = std::move(handler);
}

void WallpaperWindow::requestRedraw() {
  PG_CHECK_THREAD(mainThread_);
  pacer_.request();
}

void WallpaperWindow::exposed() {
  PG_CHECK_THREAD(mainThread_);
  RenderThread* rt = host_.renderThread();
  // Before the first swap there is no picture to show again, so a new frame is requested.
  if (rt && pacer_.id() != 0 && pacer_.framesPresented() > 0)
    rt->represent(pacer_.id());
  else
    pacer_.request();
}

FramePace WallpaperWindow::framePace() const {
  PG_CHECK_THREAD(mainThread_);
  return pacer_.pace();
}

void WallpaperWindow::shutdown() {
  PG_CHECK_THREAD(mainThread_);
  if (shutDown_) return;
  if (isVisible()) stopping();
  front_ = false;
  // Dropped before `destroyNative`, which may clear an occlusion reason and would otherwise call
  // the handler during teardown.
  occlusionChanged_ = nullptr;
  destroyNative();
  shutDown_ = true;
}

Image WallpaperWindow::lastFrame(std::chrono::milliseconds timeout) {
  PG_CHECK_THREAD(mainThread_);
  RenderThread* rt = host_.renderThread();
  if (!rt || pacer_.id() == 0 || pacer_.framesPresented() == 0) return Image();
  return rt->lastFrame(pacer_.id(), timeout);
}

bool WallpaperWindow::hasSurface() const {
  return pacer_.id() != 0;
}

uint64_t WallpaperWindow::framesDrawn() const {
  return pacer_.framesDrawn();
}

uint64_t WallpaperWindow::framesPresented() const {
  return pacer_.framesPresented();
}

void WallpaperWindow::attachSurface(RenderThread::SinkFactory makeSink) {
  PG_CHECK_THREAD(mainThread_);
  if (RenderThread* rt = host_.renderThread())
    pacer_.attach(rt, rt->addWindow(std::move(makeSink)));
  if (auto d = display_.lock()) d->content()->setTreeObserver([this] { pacer_.request(); });
}

void WallpaperWindow::detachSurface() {
  PG_CHECK_THREAD(mainThread_);
  // Read before the pacer detaches, since `removeWindow` still needs it; 0 means there is nothing
  // to remove.
  const RenderThread::WindowId id = pacer_.id();
  pacer_.detach();
  if (id != 0)
    if (RenderThread* rt = host_.renderThread()) rt->removeWindow(id);
}

void WallpaperWindow::setPixelSize(int widthPx, int heightPx, double scale) {
  pacer_.setSize(widthPx, heightPx, scale);
}

void WallpaperWindow::setDrawing(bool drawing) {
  pacer_.setShown(drawing);
}

void WallpaperWindow::setOccludedBy(unsigned reason, bool occluded) {
  PG_CHECK_THREAD(mainThread_);
  const bool before = occluders_ != 0;
  occluders_ = occluded ? occluders_ | reason : occluders_ & ~reason;
  // Only a change between no reason and some reason is news: with reason 1 set, adding 2 gives 3
  // and is silent, removing 1 leaves 2 and is silent, and removing 2 gives 0 and calls the
  // handler.
  if (before != (occluders_ != 0) && occlusionChanged_) occlusionChanged_();
}

}  // namespace pg
