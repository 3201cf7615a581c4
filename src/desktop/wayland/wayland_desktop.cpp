/*
 * Ties the Wayland connection to the program's screens and wallpaper windows. The constructor
 * binds the outputs and the toplevel list announced so far; `start` then sets the host and lets
 * the reading thread run, which queues each dispatch onto the main thread. Output changes are
 * gathered by a timer before the host hears of them, while power and coverage changes go to the
 * windows at once. Windows hold plain pointers to the outputs owned here, so an output is taken
 * from its windows before it is destroyed.
 */
#include "desktop/wayland/wayland_desktop.h"

#include <epoxy/egl.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "platform/log/log.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace pg {
namespace {
// A burst of output events (one plugged in sends several) is taken as one change.
constexpr int kOutputsDelayMs = 300;

bool isOutput(const WaylandConnection::Global& g) {
  return g.interface == wl_output_interface.name;
}
bool isToplevelList(const WaylandConnection::Global& g) {
  return g.interface == zwlr_foreign_toplevel_manager_v1_interface.name;
}
}  // namespace

WaylandDesktop::WaylandDesktop(WaylandConnection& connection, WallpaperLayer layer)
    : connection_(connection), layer_(layer) {
  outputsTimer_.setSingleShot(true);
  outputsTimer_.setInterval(kOutputsDelayMs);
  // Windows refit to their outputs first, then the host compares screens. Before `start` there is
  // no host, so `windows()` is empty and nothing is called.
  QObject::connect(&outputsTimer_, &QTimer::timeout, &outputsTimer_, [this] {
    for (SurfaceWindow* w : windows()) w->outputChanged();
    if (host_) host_->screensChanged();
  });
  // These globals were announced before `start`, so `globalAdded` will not report them again.
  for (const auto& global : connection_.otherGlobals()) {
    if (isOutput(global)) addOutput(global);
    // Only the first toplevel list is bound; a second would replace the watch.
    if (isToplevelList(global) && !fullscreen_) {
      auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
          connection_.bind(global, &zwlr_foreign_toplevel_manager_v1_interface, 3));
      fullscreen_ = std::make_unique<FullscreenWatch>(connection_, manager);
      fullscreen_->changed = [this] { coverageChanged(); };
    }
  }
  if (!fullscreen_ && connection_.layerShell())
    log("wayland: the compositor lists no toplevels; a fullscreen window is noticed when it "
        "stops the wallpaper's frames");
}

void WaylandDesktop::start(BackendHost& host) {
  PG_CHECK_THREAD(mainThread_);
  // Set before the connection starts, because the `lost` handler uses the host without a check.
  host_ = &host;
  WaylandConnection::Handlers handlers;
  handlers.globalAdded = [this](const WaylandConnection::Global& g) {
    if (isOutput(g)) addOutput(g);
  };
  handlers.globalRemoved = [this](uint32_t name) { removeOutput(name); };
  handlers.lost = [this] {
    log("wayland: the compositor is gone; quitting");
    host_->windowSystemLost();
  };
  // Runs on the reading thread, which then waits until `dispatch` has emptied the queue. The
  // queued call moves the work to the thread `wake_` lives in, and is dropped if `wake_` is
  // destroyed first.
  connection_.start(std::move(handlers), [this] {
    QMetaObject::invokeMethod(
        &wake_, [this] { connection_.dispatch(); }, Qt::QueuedConnection);
  });
  connection_.flush();
}

WaylandDesktop::~WaylandDesktop() {
  // Joins the reading thread and clears the handlers first, so no event reaches the outputs while
  // they are torn down. The flush at the end sends the destroy requests made in between.
  connection_.stop();
  fullscreen_.reset();
  outputs_.clear();
  connection_.flush();
}

gpu::NativeDisplay WaylandDesktop::nativeDisplay() {
  PG_CHECK_THREAD(mainThread_);
  // Has to be noted before the display is handed out, or the connection's destructor would
  // disconnect it under the GL context.
  connection_.keepOpenForGl();
  return {EGL_PLATFORM_WAYLAND_KHR, connection_.display()};
}

// Every output of ours powered off is the monitors asleep.
bool WaylandDesktop::monitorsAsleep() {
  PG_CHECK_THREAD(mainThread_);
  const auto ready = readyOutputs();
  // `all_of` is true for an empty list, so without the first test having no ready output would
  // count as asleep.
  return !ready.empty() && std::all_of(ready.begin(), ready.end(),
                                       [](const WaylandOutput* o) { return o->poweredOff(); });
}

std::vector<SurfaceWindow*> WaylandDesktop::windows() const {
  std::vector<SurfaceWindow*> out;
  // The downcast holds because `makeWindow` makes every window as a SurfaceWindow.
  if (host_)
    for (WallpaperWindow* w : host_->windows()) out.push_back(static_cast<SurfaceWindow*>(w));
  return out;
}

std::vector<const WaylandOutput*> WaylandDesktop::readyOutputs() const {
  std::vector<const WaylandOutput*> out;
  for (const auto& o : outputs_)
    if (o->ready()) out.push_back(o.get());
  return out;
}

std::vector<ScreenInfo> WaylandDesktop::screens() const {
  PG_CHECK_THREAD(mainThread_);
  std::vector<ScreenInfo> out;
  for (const WaylandOutput* o : readyOutputs()) out.push_back(o->info());
  return out;
}

std::unique_ptr<WallpaperWindow> WaylandDesktop::makeWindow(
    WindowHost& host, const std::shared_ptr<Display>& display) {
  PG_CHECK_THREAD(mainThread_);
  WaylandOutput* output = nullptr;
  // Displays are matched to outputs by name, the same name `info()` gave the host through
  // `screens()`.
  for (const auto& o : outputs_)
    if (o->ready() && o->info().name == display->screen().name) output = o.get();
  // No output has that name any more: the first ready one is taken, and `output` stays null if
  // there is none.
  if (!output)
    for (const auto& o : outputs_)
      if (!output && o->ready()) output = o.get();
  auto window = makeSurfaceWindow(host, display, output);
  // A window made while something is already fullscreen must start covered; `coverageChanged` only
  // runs on the next change.
  if (fullscreen_ && output) window->setCovered(fullscreen_->covers(output->output()));
  return window;
}

std::unique_ptr<SurfaceWindow> WaylandDesktop::makeSurfaceWindow(
    WindowHost& host, const std::shared_ptr<Display>& display, WaylandOutput* output) {
  return std::make_unique<LayerWindow>(host, connection_, layer_, display, output);
}

void WaylandDesktop::addOutput(const WaylandConnection::Global& global) {
  auto output = std::make_unique<WaylandOutput>(connection_, global);
  output->changed = [this] { outputsChanged(); };
  output->powerChanged = [this] { powerChanged(); };
  outputs_.push_back(std::move(output));
  // The binds made by the new output sit in the client's buffer until flushed, and its first
  // events only come after that.
  connection_.flush();
}

void WaylandDesktop::removeOutput(uint32_t name) {
  auto it = std::find_if(outputs_.begin(), outputs_.end(),
                         [name](const auto& o) { return o->globalName() == name; });
  // Removal is reported for globals of every kind, so a name that is no output of ours is normal.
  if (it == outputs_.end()) return;
  // Stays valid until the erase below; windows, the fullscreen watch and the subclass must all let
  // go before that.
  WaylandOutput* gone = it->get();
  for (SurfaceWindow* w : windows())
    if (w->output() == gone) w->outputGone();
  if (fullscreen_) fullscreen_->forget(gone->output());
  outputGone(*gone);
  outputs_.erase(it);
  connection_.flush();
  // Comes after the erase so that the host no longer finds the output in `screens()`.
  outputsChanged();
}

void WaylandDesktop::outputsChanged() {
  // A running timer is not restarted, so a steady stream of events cannot put the change off.
  // Events at 0, 100 and 250 ms give one change at 300 ms.
  if (!outputsTimer_.isActive()) outputsTimer_.start();
}

void WaylandDesktop::coverageChanged() {
  // Called only from the watch's own callback, so `fullscreen_` is set here.
  for (SurfaceWindow* w : windows())
    if (w->output()) w->setCovered(fullscreen_->covers(w->output()->output()));
}

void WaylandDesktop::powerChanged() {
  // Bypasses the outputs timer, so windows react to power at once.
  for (SurfaceWindow* w : windows()) w->outputChanged();
  // All of them off is the monitors asleep.
  if (host_) host_->monitorPowerChanged();
}

}  // namespace pg
