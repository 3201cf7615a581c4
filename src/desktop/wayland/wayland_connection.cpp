#include "desktop/wayland/wayland_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "desktop/wayland/layer_shell_protocol.h"
#include "fractional-scale-v1-client.h"
#include "platform/log/log.h"
#include "viewporter-client.h"
#include "wlr-output-power-management-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace pg {
namespace {
// A client that leaves a ping unanswered is shown as not responding.
const xdg_wm_base_listener kPong = {
    [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }};
}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::connect(const char* name, std::string& why,
                                                              const std::string& fromEnvironment) {
  wl_display* display = wl_display_connect(name);
  if (!display) {
    why = std::string("cannot connect to the Wayland compositor at WAYLAND_DISPLAY=\"") +
          (name ? std::string(name) : fromEnvironment) + "\" (" + std::strerror(errno) + ")";
    return nullptr;
  }
  std::unique_ptr<WaylandConnection> c(new WaylandConnection());
  c->display_ = display;
  c->queue_ = wl_display_create_queue(display);
  // Every object of ours is made on our queue: the registry's children inherit it.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), c->queue_);
  c->registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  static const wl_registry_listener listener = {&WaylandConnection::onGlobal,
                                                &WaylandConnection::onGlobalRemove};
  wl_registry_add_listener(c->registry_, &listener, c.get());
  // Globals, then the first events of what was bound.
  for (int i = 0; i < 2; i++) {
    if (wl_display_roundtrip_queue(display, c->queue_) < 0) {
      why = std::string("the Wayland compositor ended the connection (") +
            std::strerror(wl_display_get_error(display)) + ")";
      return nullptr;
    }
  }
  if (!c->compositor_) {
    why = "the Wayland compositor offers no wl_compositor";
    return nullptr;
  }
  return c;
}

void WaylandConnection::stop() {
  if (reader_.joinable()) {
    {
      std::lock_guard lock(m_);
      stopping_ = true;
    }
    // The reader can be asleep in two places: the condition variable wakes it from waiting for
    // dispatch(), the eventfd from poll.
    dispatched_.notify_all();
    const uint64_t one = 1;
    (void)!::write(stopFd_, &one, sizeof one);
    reader_.join();
  }
  // Cleared only after the join, because the reader calls wakeMain_ without holding the lock.
  handlers_ = {};
  wakeMain_ = nullptr;
}

WaylandConnection::~WaylandConnection() {
  stop();
  if (stopFd_ >= 0) ::close(stopFd_);
  if (!display_) return;
  if (outputPower_) zwlr_output_power_manager_v1_destroy(outputPower_);
  if (wmBase_) xdg_wm_base_destroy(wmBase_);
  if (fractionalScale_) wp_fractional_scale_manager_v1_destroy(fractionalScale_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (outputManager_) zxdg_output_manager_v1_destroy(outputManager_);
  if (layerShell_) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell_)) >= 3)
      zwlr_layer_shell_v1_destroy(layerShell_);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
  }
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_event_queue_destroy(queue_);
  // A display the GL context was made on stays open: the context lives as long
  // as the process, and the driver tears it down at exit.
  if (!keepOpen_) wl_display_disconnect(display_);
}

void WaylandConnection::onGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                                 uint32_t version) {
  auto& c = *static_cast<WaylandConnection*>(data);
  const Global global{name, interface, version};
  auto take = [&](auto*& field, const wl_interface* iface, uint32_t wanted) {
    if (field || global.interface != iface->name) return false;
    field = static_cast<std::remove_reference_t<decltype(field)>>(
        c.bind(global, iface, std::min(version, wanted)));
    return true;
  };
  if (take(c.compositor_, &wl_compositor_interface, 4) ||
      take(c.layerShell_, &zwlr_layer_shell_v1_interface, 4) ||
      take(c.outputManager_, &zxdg_output_manager_v1_interface, 3) ||
      take(c.viewporter_, &wp_viewporter_interface, 1) ||
      take(c.fractionalScale_, &wp_fractional_scale_manager_v1_interface, 1) ||
      take(c.outputPower_, &zwlr_output_power_manager_v1_interface, 1))
    return;
  if (take(c.wmBase_, &xdg_wm_base_interface, 4)) {
    xdg_wm_base_add_listener(c.wmBase_, &kPong, nullptr);
    return;
  }
  if (!c.started_) {
    c.early_.push_back(global);
  } else if (c.handlers_.globalAdded) {
    c.handlers_.globalAdded(global);
  }
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto& c = *static_cast<WaylandConnection*>(data);
  if (!c.started_) {
    std::erase_if(c.early_, [name](const Global& g) { return g.name == name; });
  } else if (c.handlers_.globalRemoved) {
    c.handlers_.globalRemoved(name);
  }
}

void* WaylandConnection::bind(const Global& global, const wl_interface* interface,
                              uint32_t version) {
  return wl_registry_bind(registry_, global.name, interface, std::min(version, global.version));
}

void WaylandConnection::start(Handlers handlers, std::function<void()> wakeMain) {
  handlers_ = std::move(handlers);
  wakeMain_ = std::move(wakeMain);
  started_ = true;
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  reader_ = std::thread([this] {
    read();
    awaitStop();
  });
}

// A reader that lost the compositor waits here for stop(), so that it ends only
// when its owner joins it: an exit in between (Qt's own, when the compositor goes)
// finds it waiting rather than ended and never joined.
void WaylandConnection::awaitStop() {
  pollfd stop = {stopFd_, POLLIN, 0};
  while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
  }
}

void WaylandConnection::read() {
  pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    // Nonzero means the queue still holds undispatched events, and libwayland allows no read until
    // they have run.
    while (wl_display_prepare_read_queue(display_, queue_) != 0) {
      // Events wait on our queue: the main thread runs them, then we read on.
      std::unique_lock lock(m_);
      if (stopping_) return;
      // Set before the wake-up, so a dispatch() that finishes before the wait begins is not
      // missed: the wait then finds waiting_ already false.
      waiting_ = true;
      lock.unlock();
      wakeMain_();
      lock.lock();
      dispatched_.wait(lock, [&] { return !waiting_ || stopping_; });
      if (stopping_) return;
    }
    // What the main thread or the driver asked for goes out before we sleep.
    while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
      pollfd out = {fds[0].fd, POLLOUT, 0};
      if (::poll(&out, 1, 1000) < 0 && errno != EINTR) break;
    }
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      // A prepared read must end in a read or a cancel, or other threads reading this display
      // would block on it.
      wl_display_cancel_read(display_);
      if (errno == EINTR) continue;
      markLost(std::strerror(errno));
      return;
    }
    if (fds[1].revents) {
      wl_display_cancel_read(display_);
      return;
    }
    // This ends the prepared read even when it fails, so no cancel follows.
    if (wl_display_read_events(display_) < 0) {
      markLost(std::strerror(wl_display_get_error(display_)));
      return;
    }
  }
}

void WaylandConnection::markLost(const char* why) {
  // Both threads may get here; the exchange lets only the first one log and wake.
  if (lost_.exchange(true)) return;
  log(std::string("wayland: the connection to the compositor ended (") + why + ")");
  if (wakeMain_) wakeMain_();
}

void WaylandConnection::dispatch() {
  // Runs what is already queued and never touches the socket.
  if (!lost_ && wl_display_dispatch_queue_pending(display_, queue_) < 0)
    markLost(std::strerror(wl_display_get_error(display_)));
  flush();
  {
    std::lock_guard lock(m_);
    // Cleared even when the connection is lost, so the reader is not left waiting.
    waiting_ = false;
  }
  dispatched_.notify_all();
  // Announced last and only once, on the main thread, whichever thread noticed the loss.
  if (lost_ && !lostAnnounced_) {
    lostAnnounced_ = true;
    if (handlers_.lost) handlers_.lost();
  }
}

void WaylandConnection::flush() {
  if (lost_) return;
  // A full socket is sent on by the reading thread; only a broken one counts.
  if (wl_display_flush(display_) >= 0 || errno == EAGAIN) return;
  // Kept at once, since later calls may change errno; it is used when the display has no error of
  // its own.
  const int error = errno;
  markLost(std::strerror(wl_display_get_error(display_) ? wl_display_get_error(display_) : error));
}

}  // namespace pg
