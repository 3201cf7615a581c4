/*
 * Gives a wallpaper surface the role of an ordinary xdg toplevel. makeRole creates the role
 * objects and their listeners; from then on the compositor's toplevel event leaves a size in the
 * pending fields, and the surface event that follows hands that size to configure() with its
 * serial. destroyRole undoes this and clears the pending size.
 */
#include "desktop/gnome/shell_window.h"

#include "desktop/wayland/wayland_connection.h"
#include "desktop/wayland/wayland_output.h"
#include "platform/log/log.h"
#include "xdg-shell-client.h"

namespace pg {
namespace {
ShellWindow* self(void* data) {
  return static_cast<ShellWindow*>(data);
}
}  // namespace

std::string ShellWindow::titleFor(const std::string& connector) {
  return "Pellory Garden wallpaper " + connector;
}

ShellWindow::ShellWindow(WindowHost& host, WaylandConnection& connection,
                         const std::shared_ptr<Display>& display, WaylandOutput* output)
    : SurfaceWindow(host, connection, display, output) {}

ShellWindow::~ShellWindow() {
  // Done here and not left to the base destructor: by then virtual calls no longer reach this
  // class's destroyRole.
  releaseSurface();
}

bool ShellWindow::makeRole(wl_surface* surface) {
  WaylandConnection& c = connection();
  // Checked before anything is created, so a failure leaves nothing to undo.
  if (!c.windowManager()) return false;
  // Clicks go through to the shell's background below it.
  wl_region* none = wl_compositor_create_region(c.compositor());
  // A new region is empty, so no point of the surface takes input. The compositor copies it, which
  // is why it can be destroyed right away.
  wl_surface_set_input_region(surface, none);
  wl_region_destroy(none);
  xdgSurface_ = xdg_wm_base_get_xdg_surface(c.windowManager(), surface);
  // Static because libwayland keeps the pointer to the listener, not a copy; it has to live as
  // long as the object it listens to.
  static const xdg_surface_listener surfaceListener = {
      [](void* data, xdg_surface*, uint32_t serial) {
        auto* w = self(data);
        w->configure(serial, w->pendingWidth_, w->pendingHeight_);
      }};
  xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
  toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
  static const xdg_toplevel_listener toplevelListener = {
      // configure: 0x0 leaves the size to us (the output's)
      [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
        self(data)->pendingWidth_ = width;
        self(data)->pendingHeight_ = height;
      },
      // close: the wallpaper ends with the program, through its menu
      [](void*, xdg_toplevel*) { log("gnome: the shell asked a wallpaper window to close; kept"); },
      // configure_bounds (version 4)
      [](void*, xdg_toplevel*, int32_t, int32_t) {},
      // wm_capabilities (version 5)
      [](void*, xdg_toplevel*, wl_array*) {}};
  xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
  xdg_toplevel_set_app_id(toplevel_, kAppId);
  xdg_toplevel_set_title(toplevel_, titleFor(output()->info().name).c_str());
  return true;
}

void ShellWindow::destroyRole() {
  // The protocol wants the toplevel gone before the xdg_surface it was made from.
  if (toplevel_) xdg_toplevel_destroy(toplevel_);
  if (xdgSurface_) xdg_surface_destroy(xdgSurface_);
  toplevel_ = nullptr;
  xdgSurface_ = nullptr;
  pendingWidth_ = pendingHeight_ = 0;
}

std::function<void(uint32_t)> ShellWindow::acknowledger() const {
  // Captures the xdg_surface itself, not the window, so the function must not be called once
  // destroyRole has destroyed that surface.
  return [surface = xdgSurface_](uint32_t serial) { xdg_surface_ack_configure(surface, serial); };
}

}  // namespace pg
