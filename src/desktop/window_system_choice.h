#pragma once
#include <functional>
#include <optional>
#include <string>

namespace pg {

// plasma: the wallpaper plugin inside plasmashell shows the frames (on Wayland or X11).
// gnomeShell: plain Wayland windows our shell extension puts in the shell's background.
enum class WindowSystem { x11, wayland, plasma, gnomeShell, none };

// Which window system the wallpaper runs on, and one line saying why.
struct WindowSystemChoice {
  WindowSystem system = WindowSystem::none;
  std::string why;
  // The user asked for this one (PELLORY_GARDEN_BACKEND) and it cannot be had.
  bool refused = false;
};

struct WindowSystemInputs {
  // PELLORY_GARDEN_BACKEND: "x11", "wayland", "plasma", "gnome-shell" or empty
  std::string backend;
  bool waylandDisplay = false;  // WAYLAND_DISPLAY is set
  bool x11Display = false;      // DISPLAY is set
  // Asked only when Wayland is a candidate: why the compositor cannot carry the
  // wallpaper (no connection, no layer-shell), or nothing when it can.
  std::function<std::optional<std::string>()> waylandProblem;
  // Asked only for gnome-shell: why the compositor cannot carry plain windows (no
  // connection, no xdg-shell), or nothing when it can.
  std::function<std::optional<std::string>()> toplevelProblem;
  // XDG_CURRENT_DESKTOP names KDE.
  bool plasmaSession = false;
  // Asked only when Plasma is a candidate: why its wallpaper plugin cannot serve
  // (not installed), or nothing when it can.
  std::function<std::optional<std::string>()> plasmaProblem;
};

// Plasma's own wallpaper plugin in a Plasma session where it is installed; else
// Wayland where the compositor offers layer-shell; otherwise X11 through DISPLAY
// (Xwayland included); neither: none. The override wins, or is refused; gnome-shell
// (the shell extension starts the program so) is never chosen without it.
WindowSystemChoice chooseWindowSystem(const WindowSystemInputs& in);

}  // namespace pg
