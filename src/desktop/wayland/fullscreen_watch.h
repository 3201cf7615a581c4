#pragma once
#include <wayland-client.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace pg {

class WaylandConnection;

// Which outputs have a fullscreen window on them, from the compositor's list of
// toplevels. `changed` is announced after a toplevel's update ends (its `done`)
// when the set of such outputs is different.
class FullscreenWatch {
 public:
  FullscreenWatch(WaylandConnection& connection, zwlr_foreign_toplevel_manager_v1* manager);
  ~FullscreenWatch();
  FullscreenWatch(const FullscreenWatch&) = delete;
  FullscreenWatch& operator=(const FullscreenWatch&) = delete;

  std::function<void()> changed;
  bool covers(wl_output* output) const { return covered_.count(output) > 0; }
  // The output is gone: a toplevel still listing it does not count it.
  void forget(wl_output* output);

 private:
  struct Toplevel {
    FullscreenWatch* watch = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    std::set<wl_output*> outputs;
    bool fullscreen = false;
    bool pendingFullscreen = false;
  };
  void added(zwlr_foreign_toplevel_handle_v1* handle);
  void update();

  WaylandConnection& connection_;
  zwlr_foreign_toplevel_manager_v1* manager_;
  std::map<zwlr_foreign_toplevel_handle_v1*, std::unique_ptr<Toplevel>> toplevels_;
  std::set<wl_output*> covered_;
};

}  // namespace pg
