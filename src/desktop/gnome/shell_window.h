#pragma once
#include <wayland-client.h>

#include <memory>
#include <string>

#include "desktop/wayland/surface_window.h"

struct xdg_surface;
struct xdg_toplevel;

namespace pg {

// The wallpaper of one output as a plain toplevel, for a shell extension to place
// behind everything the shell draws: it names its output in its title, takes no
// input, and draws at whatever size the compositor configures it to. The shell tells
// what hides it (`setHiddenByShell`), per output, by the connector.
class ShellWindow : public SurfaceWindow {
 public:
  static constexpr const char* kAppId = "com.orravane.PelloryGarden.Wallpaper";
  static std::string titleFor(const std::string& connector);

  // `connection` outlives the window; `output` may be null (the window stays dark).
  ShellWindow(WindowHost& host, WaylandConnection& connection,
              const std::shared_ptr<Display>& display, WaylandOutput* output);
  ~ShellWindow() override;

  // The shell covers, blanks or locks its screen, or shows it again.
  void setHiddenByShell(bool hidden) { setOccludedBy(kHiddenByShell, hidden); }

 private:
  static constexpr unsigned kHiddenByShell = kFirstRoleReason;
  bool makeRole(wl_surface* surface) override;
  void destroyRole() override;
  std::function<void(uint32_t)> acknowledger() const override;

  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  int pendingWidth_ = 0;  // the toplevel's configure, applied by the surface's
  int pendingHeight_ = 0;
};

}  // namespace pg
