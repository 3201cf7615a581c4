#pragma once
#include <wayland-client.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;
struct zwlr_output_power_manager_v1;
struct xdg_wm_base;

class QObject;

namespace pg {

// The wallpaper's own connection to the Wayland compositor, beside Qt's: EGL draws
// on it from the render thread, the layer surfaces and outputs live on it.
//
// Nobody on the main thread ever reads the socket. A thread of its own does, and
// only hands over: the main thread dispatches our queue when told. Reading on the
// main thread would mean waiting for the render thread whenever both read at once
// (libwayland lets the last reader in read for all), and the render thread runs at
// background priority.
class WaylandConnection {
 public:
  struct Global {
    uint32_t name = 0;
    std::string interface;
    uint32_t version = 0;
  };
  struct Handlers {
    std::function<void(const Global&)> globalAdded;
    std::function<void(uint32_t name)> globalRemoved;
    // The compositor went away or ended the connection over a protocol error.
    std::function<void()> lost;
  };

  // Connects to `name` (null: $WAYLAND_DISPLAY) and reads the compositor's globals
  // (two round trips). Null, with `why` set, when there is no compositor there.
  // `fromEnvironment`: WAYLAND_DISPLAY as read at start, named in `why` when
  // `name` is none (libwayland then reads it itself).
  static std::unique_ptr<WaylandConnection> connect(const char* name, std::string& why,
                                                    const std::string& fromEnvironment = {});
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  // Starts reading the socket; `wakeMain` runs on the reading thread and must get
  // `dispatch()` called on the main thread soon (a queued Qt call, say).
  void start(Handlers handlers, std::function<void()> wakeMain);
  // Stops reading for good; no handler runs after it returns.
  void stop();
  // Main thread: runs the handlers of every event read, then sends what they asked.
  void dispatch();
  // Main thread: sends requests made since (every batch of requests ends with it).
  void flush();
  bool lost() const { return lost_; }
  // The GL context is made on this display: it stays open after the connection goes.
  void keepOpenForGl() { keepOpen_ = true; }

  wl_display* display() const { return display_; }
  wl_compositor* compositor() const { return compositor_; }
  zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
  zxdg_output_manager_v1* outputManager() const { return outputManager_; }
  wp_viewporter* viewporter() const { return viewporter_; }
  wp_fractional_scale_manager_v1* fractionalScale() const { return fractionalScale_; }
  zwlr_output_power_manager_v1* outputPower() const { return outputPower_; }
  // Plain windows; answered pings come with it.
  xdg_wm_base* windowManager() const { return wmBase_; }
  // Globals announced before start() that no field above took (outputs, the
  // toplevel list): binding those starts their events, so their owners bind them.
  const std::vector<Global>& otherGlobals() const { return early_; }
  // Binds a global announced through `globalAdded` or `otherGlobals`.
  void* bind(const Global& global, const wl_interface* interface, uint32_t version);

 private:
  WaylandConnection() = default;
  static void onGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                       uint32_t version);
  static void onGlobalRemove(void* data, wl_registry*, uint32_t name);
  void read();
  void awaitStop();
  void markLost(const char* why);

  wl_display* display_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  zwlr_layer_shell_v1* layerShell_ = nullptr;
  zxdg_output_manager_v1* outputManager_ = nullptr;
  wp_viewporter* viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale_ = nullptr;
  zwlr_output_power_manager_v1* outputPower_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  std::vector<Global> early_;
  Handlers handlers_;
  bool started_ = false;
  bool keepOpen_ = false;
  std::atomic<bool> lost_ = false;
  bool lostAnnounced_ = false;

  // The reading thread waits while the main thread has events to dispatch.
  std::function<void()> wakeMain_;
  std::mutex m_;
  std::condition_variable dispatched_;
  bool waiting_ = false;
  bool stopping_ = false;
  int stopFd_ = -1;
  std::thread reader_;
};

}  // namespace pg
