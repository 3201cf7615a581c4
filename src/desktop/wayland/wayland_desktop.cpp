#include "desktop/wayland/wayland_desktop.h"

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

WaylandDesktop::WaylandDesktop(WaylandConnection& connection, RunLoop& loop, WallpaperLayer layer,
                               Options options)
    : QtDesktop(loop,
                [&] {
                  options.x11Windows = false;
                  // Every output of ours powered off is the monitors asleep.
                  if (!options.monitorPower)
                    options.monitorPower = [this]() -> std::optional<MonitorPower> {
                      const auto ready = readyOutputs();
                      if (ready.empty()) return std::nullopt;
                      const bool allOff =
                          std::all_of(ready.begin(), ready.end(),
                                      [](const WaylandOutput* o) { return o->poweredOff(); });
                      return allOff ? MonitorPower::off : MonitorPower::on;
                    };
                  return std::move(options);
                }()),
      connection_(connection),
      layer_(layer) {
  outputsTimer_.setSingleShot(true);
  outputsTimer_.setInterval(kOutputsDelayMs);
  QObject::connect(&outputsTimer_, &QTimer::timeout, &outputsTimer_, [this] {
    for (LayerWindow* w : windows_) w->outputChanged();
    if (handlers().screensChanged) handlers().screensChanged();
  });
  for (const auto& global : connection_.otherGlobals()) {
    if (isOutput(global)) addOutput(global);
    if (isToplevelList(global) && !fullscreen_) {
      auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
          connection_.bind(global, &zwlr_foreign_toplevel_manager_v1_interface, 3));
      fullscreen_ = std::make_unique<FullscreenWatch>(connection_, manager);
      fullscreen_->changed = [this] { coverageChanged(); };
    }
  }
  if (!fullscreen_)
    log("wayland: the compositor lists no toplevels; a fullscreen window is noticed when it "
        "stops the wallpaper's frames");
  WaylandConnection::Handlers handlers;
  handlers.globalAdded = [this](const WaylandConnection::Global& g) {
    if (isOutput(g)) addOutput(g);
  };
  handlers.globalRemoved = [this](uint32_t name) { removeOutput(name); };
  handlers.lost = [this] {
    log("wayland: the compositor is gone; quitting");
    quit();
  };
  connection_.start(std::move(handlers), [this] {
    QMetaObject::invokeMethod(
        &wake_, [this] { connection_.dispatch(); }, Qt::QueuedConnection);
  });
  connection_.flush();
}

WaylandDesktop::~WaylandDesktop() {
  connection_.stop();
  // The windows are the controller's; any still alive must not call back, and
  // their surfaces go before the render thread (the base's) does.
  for (LayerWindow* w : windows_) {
    w->setOcclusionChanged(nullptr);
    w->shutdown();
  }
  fullscreen_.reset();
  outputs_.clear();
  connection_.flush();
}

std::vector<const WaylandOutput*> WaylandDesktop::readyOutputs() const {
  std::vector<const WaylandOutput*> out;
  for (const auto& o : outputs_)
    if (o->ready()) out.push_back(o.get());
  return out;
}

std::vector<ScreenInfo> WaylandDesktop::screens() const {
  std::vector<ScreenInfo> out;
  for (const WaylandOutput* o : readyOutputs()) out.push_back(o->info());
  return out;
}

std::unique_ptr<DisplayWindow> WaylandDesktop::makeWindow(const std::shared_ptr<Display>& display) {
  WaylandOutput* output = nullptr;
  for (const auto& o : outputs_)
    if (o->ready() && o->info().name == display->screen().name) output = o.get();
  if (!output)
    for (const auto& o : outputs_)
      if (!output && o->ready()) output = o.get();
  LayerWindow::Parts parts{connection_,
                           frameBudget(),
                           loop(),
                           [this] { return renderThread(); },
                           [this](LayerWindow* w) { windowGone(w); },
                           layer_};
  auto window = std::make_unique<LayerWindow>(std::move(parts), display, output);
  if (fullscreen_ && output) window->setCovered(fullscreen_->covers(output->output()));
  windows_.push_back(window.get());
  return window;
}

void WaylandDesktop::windowGone(LayerWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void WaylandDesktop::setFrameBudget(double coreShare) {
  QtDesktop::setFrameBudget(coreShare);
  for (LayerWindow* w : windows_) w->requestRedraw();
}

void WaylandDesktop::addOutput(const WaylandConnection::Global& global) {
  auto output = std::make_unique<WaylandOutput>(connection_, global);
  output->changed = [this] { outputsChanged(); };
  output->powerChanged = [this] { powerChanged(); };
  outputs_.push_back(std::move(output));
  connection_.flush();
}

void WaylandDesktop::removeOutput(uint32_t name) {
  auto it = std::find_if(outputs_.begin(), outputs_.end(),
                         [name](const auto& o) { return o->globalName() == name; });
  if (it == outputs_.end()) return;
  WaylandOutput* gone = it->get();
  for (LayerWindow* w : windows_)
    if (w->output() == gone) w->outputGone();
  if (fullscreen_) fullscreen_->forget(gone->output());
  outputs_.erase(it);
  connection_.flush();
  outputsChanged();
}

void WaylandDesktop::outputsChanged() {
  if (!outputsTimer_.isActive()) outputsTimer_.start();
}

void WaylandDesktop::coverageChanged() {
  for (LayerWindow* w : windows_)
    if (w->output()) w->setCovered(fullscreen_->covers(w->output()->output()));
}

void WaylandDesktop::powerChanged() {
  for (LayerWindow* w : windows_) w->outputChanged();
  // All of them off is the monitors asleep.
  QtDesktop::willApplyState();
}

}  // namespace pg
