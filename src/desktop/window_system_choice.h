#pragma once
#include <functional>
#include <optional>
#include <string>

namespace pg {

enum class WindowSystem { x11, wayland, none };

// Which window system the wallpaper runs on, and one line saying why.
struct WindowSystemChoice {
  WindowSystem system = WindowSystem::none;
  std::string why;
  // The user asked for this one (PELLORY_GARDEN_BACKEND) and it cannot be had.
  bool refused = false;
};

struct WindowSystemInputs {
  std::string backend;          // PELLORY_GARDEN_BACKEND: "x11", "wayland" or empty
  bool waylandDisplay = false;  // WAYLAND_DISPLAY is set
  bool x11Display = false;      // DISPLAY is set
  // Asked only when Wayland is a candidate: why the compositor cannot carry the
  // wallpaper (no connection, no layer-shell), or nothing when it can.
  std::function<std::optional<std::string>()> waylandProblem;
};

// Wayland where the compositor offers layer-shell; otherwise X11 through DISPLAY
// (Xwayland included); neither: none. The override wins, or is refused.
WindowSystemChoice chooseWindowSystem(const WindowSystemInputs& in);

}  // namespace pg
