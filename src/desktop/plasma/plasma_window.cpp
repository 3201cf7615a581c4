#include "desktop/plasma/plasma_window.h"

#include "desktop/plasma/plugin_link.h"
#include "desktop/plasma/shared_frame_sink.h"
#include "platform/log/log.h"

namespace pg::plasma {

namespace {
// A frame not finished in this long is given up on: the next one may go.
constexpr double kHeldAtMost = 2.0;
}  // namespace

PlasmaWindow::PlasmaWindow(WindowHost& host, Owner& owner, const std::shared_ptr<Display>& display,
                           std::string screen)
    : WallpaperWindow(host, display), owner_(owner), screen_(std::move(screen)) {
  // The render thread only posts here; the window outlives every call because it
  // takes its sink off the render thread before it goes.
  exchange_ = std::make_shared<FrameExchange>([this] {
    QMetaObject::invokeMethod(
        &wake_, [this] { frameFinished(); }, Qt::QueuedConnection);
  });
  pacer().willSubmit = [this] {
    pacer().setHeld(true);
    heldTimer_ = this->host().loop().after(kHeldAtMost, [this] { pacer().setHeld(false); });
  };
  setOccludedBy(kNoPlugin, true);
}

PlasmaWindow::~PlasmaWindow() {
  destroyNative();
  if (!isShutDown()) owner_.windowGone(this);
}

void PlasmaWindow::destroyNative() {
  heldTimer_.invalidate();
  // Waits for a frame in flight: after this the render thread never calls back.
  detachSurface();
  if (link_) link_->attach(nullptr);
  link_ = nullptr;
}

void PlasmaWindow::showNative() {
  if (!hasSurface())
    attachSurface([exchange = exchange_](gpu::Device& device) -> std::unique_ptr<FrameSink> {
      return std::make_unique<SharedFrameSink>(device, exchange);
    });
  update();
  owner_.shownChanged();
}

void PlasmaWindow::hideNative() {
  update();
  owner_.shownChanged();
}

void PlasmaWindow::setLink(PluginLink* link) {
  PG_CHECK_THREAD(mainThread());
  if (link != link_) {
    if (link_) link_->attach(nullptr);
    link_ = link;
    if (link_) {
      log("plasma: the wallpaper plugin shows " + screen_);
      link_->attach(exchange_);
    }
  }
  update();
}

void PlasmaWindow::update() {
  const bool hasPlugin = link_ && link_->info();
  if (hasPlugin) {
    const auto& info = *link_->info();
    setPixelSize(info.pixelWidth(), info.pixelHeight(), info.scale);
  }
  setOccludedBy(kNoPlugin, !hasPlugin);
  setOccludedBy(kNotShown, hasPlugin && !link_->info()->shown);
  setDrawing(front() && !isOccluded());
}

void PlasmaWindow::frameFinished() {
  PG_CHECK_THREAD(mainThread());
  if (link_) link_->sendFinished();
  // Both buffers with the plugin: the next frame waits until it frees one.
  if (exchange_->starved()) return;
  heldTimer_.invalidate();
  pacer().setHeld(false);
}

void PlasmaWindow::bufferFreed() {
  PG_CHECK_THREAD(mainThread());
  if (!pacer().held()) return;
  heldTimer_.invalidate();
  pacer().setHeld(false);
}

}  // namespace pg::plasma
