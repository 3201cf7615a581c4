/*
 * Tests the candidates in a fixed order and returns at the first that decides the matter, together
 * with the reason as text. A known backend name is either granted or refused with `none`, not
 * swapped for another. Without one the order is Plasma, then Wayland, then X11. The display flags
 * are looked at before the matching probe runs, so a probe is called only for a candidate that
 * still needs its answer.
 */
#include "desktop/window_system_choice.h"

namespace pg {

WindowSystemChoice chooseWindowSystem(const WindowSystemInputs& in) {
  const std::string override = in.backend;
  if (!override.empty() && override != "x11" && override != "wayland" && override != "plasma" &&
      override != "gnome-shell") {
    // An unknown name falls back to the automatic choice. The copy has an empty backend, so the
    // nested call cannot come back here and `refused` stays false.
    WindowSystemInputs rest = in;
    rest.backend.clear();
    WindowSystemChoice c = chooseWindowSystem(rest);
    c.why = "PELLORY_GARDEN_BACKEND=\"" + override + "\" is none of x11, wayland, plasma, " +
            "gnome-shell; " + c.why;
    return c;
  }
  if (override == "gnome-shell") {
    if (!in.waylandDisplay)
      return {WindowSystem::none,
              "PELLORY_GARDEN_BACKEND=gnome-shell but WAYLAND_DISPLAY is not set", true};
    if (auto problem = in.toplevelProblem ? in.toplevelProblem() : std::nullopt)
      return {WindowSystem::none, "PELLORY_GARDEN_BACKEND=gnome-shell but " + *problem, true};
    return {WindowSystem::gnomeShell,
            "plain Wayland windows for the shell extension, as PELLORY_GARDEN_BACKEND asks"};
  }
  const bool anyDisplay = in.waylandDisplay || in.x11Display;
  if (override == "plasma") {
    if (!anyDisplay)
      return {WindowSystem::none, "PELLORY_GARDEN_BACKEND=plasma but there is no display", true};
    if (auto problem = in.plasmaProblem ? in.plasmaProblem() : std::nullopt)
      return {WindowSystem::none, "PELLORY_GARDEN_BACKEND=plasma but " + *problem, true};
    return {WindowSystem::plasma, "Plasma's wallpaper plugin, as PELLORY_GARDEN_BACKEND asks"};
  }
  std::string plasmaWhy;
  // Being passed over here does not end the search: the reason is kept and put before that of the
  // Wayland or X11 choice below.
  if (override.empty() && in.plasmaSession && anyDisplay) {
    const auto problem = in.plasmaProblem ? in.plasmaProblem() : std::nullopt;
    if (!problem) return {WindowSystem::plasma, "Plasma: its wallpaper plugin shows the scenes"};
    plasmaWhy = "Plasma, but " + *problem + "; ";
  }
  if (override == "x11") {
    if (in.x11Display) return {WindowSystem::x11, "X11, as PELLORY_GARDEN_BACKEND asks"};
    return {WindowSystem::none, "PELLORY_GARDEN_BACKEND=x11 but DISPLAY is not set", true};
  }
  if (override == "wayland") {
    if (!in.waylandDisplay)
      return {WindowSystem::none, "PELLORY_GARDEN_BACKEND=wayland but WAYLAND_DISPLAY is not set",
              true};
    if (auto problem = in.waylandProblem())
      return {WindowSystem::none, "PELLORY_GARDEN_BACKEND=wayland but " + *problem, true};
    return {WindowSystem::wayland, "Wayland with layer-shell, as PELLORY_GARDEN_BACKEND asks"};
  }
  if (in.waylandDisplay) {
    // Called without a test for an empty function, unlike the other two probes, so it must be set
    // whenever `waylandDisplay` is.
    const auto problem = in.waylandProblem();
    if (!problem)
      return {WindowSystem::wayland, plasmaWhy + "Wayland: the compositor offers layer-shell"};
    if (in.x11Display) return {WindowSystem::x11, plasmaWhy + "X11 through DISPLAY: " + *problem};
    return {WindowSystem::none, *problem + ", and there is no X11 display (DISPLAY is not set)"};
  }
  if (in.x11Display) return {WindowSystem::x11, plasmaWhy + "X11 through DISPLAY"};
  return {WindowSystem::none, "no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
}

}  // namespace pg
