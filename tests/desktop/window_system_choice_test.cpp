/*
 * Runs chooseWindowSystem over tables of made-up sessions, with no compositor or X server
 * involved. Each row sets the inputs, and lambdas stand in for the costly probes, returning the
 * row's problem and counting how often they are asked. The checks cover the system chosen, whether
 * the request was refused, a fragment of the stated reason, and that probes run no more than
 * needed. The first table covers Wayland, X11 and gnome-shell, the second Plasma sessions.
 */
#include "desktop/window_system_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pg {
namespace {

// Rows are filled by position, so the order of the fields matters. toplevelProblem comes last with
// a default so that most rows can leave it out.
struct Case {
  std::string name;
  std::string backend;
  bool wayland;
  bool x11;
  std::optional<std::string> waylandProblem;  // what connecting would find
  WindowSystem expected;
  // True in the rows where a backend asked for by name cannot be had. Finding no session at all
  // gives none without a refusal.
  bool refused;
  std::string whySays;
  // For gnome-shell, what connecting would find.
  std::optional<std::string> toplevelProblem = std::nullopt;
};

// With nothing asked the order is Wayland, then X11, then none. A known backend asked for by name
// has no fallback: wayland without layer-shell gives none even though an X11 display is there.
TEST(WindowSystemChoice, PicksWaylandOnlyWhereLayerShellIs) {
  // These texts serve both as the probe's answer and as the expected reason, so such rows pass
  // only if the probe's own words reach the choice.
  const std::string noLayers = "the compositor offers no layer-shell";
  const std::string noShell = "the compositor offers no xdg_wm_base";
  const std::vector<Case> cases = {
      {"layer-shell compositor", "", true, false, std::nullopt, WindowSystem::wayland, false,
       "layer-shell"},
      {"layer-shell compositor with Xwayland", "", true, true, std::nullopt, WindowSystem::wayland,
       false, "layer-shell"},
      {"no layer-shell, Xwayland there", "", true, true, noLayers, WindowSystem::x11, false,
       noLayers},
      {"no layer-shell, no Xwayland", "", true, false, noLayers, WindowSystem::none, false,
       "no X11 display"},
      {"X11 session", "", false, true, std::nullopt, WindowSystem::x11, false, "DISPLAY"},
      {"no session", "", false, false, std::nullopt, WindowSystem::none, false,
       "no desktop session"},
      {"x11 asked on a layer-shell compositor", "x11", true, true, std::nullopt, WindowSystem::x11,
       false, "PELLORY_GARDEN_BACKEND"},
      {"x11 asked without DISPLAY", "x11", true, false, std::nullopt, WindowSystem::none, true,
       "DISPLAY is not set"},
      {"wayland asked, no layer-shell", "wayland", true, true, noLayers, WindowSystem::none, true,
       noLayers},
      {"wayland asked, no compositor named", "wayland", false, true, std::nullopt,
       WindowSystem::none, true, "WAYLAND_DISPLAY is not set"},
      {"unknown override falls back to the usual choice", "mir", true, true, std::nullopt,
       WindowSystem::wayland, false, "none of x11, wayland, plasma, gnome-shell"},
      // Plain windows for the shell extension: only when asked, as the extension does.
      {"gnome-shell asked, plain windows there", "gnome-shell", true, true, noLayers,
       WindowSystem::gnomeShell, false, "shell extension"},
      {"gnome-shell asked, no xdg-shell", "gnome-shell", true, true, std::nullopt,
       WindowSystem::none, true, noShell, noShell},
      {"gnome-shell asked, no compositor named", "gnome-shell", false, true, std::nullopt,
       WindowSystem::none, true, "WAYLAND_DISPLAY is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted afresh for each row, since the limits below hold for a single choice.
    int asked = 0;
    int askedToplevel = 0;
    WindowSystemInputs in;
    in.backend = c.backend;
    in.waylandDisplay = c.wayland;
    in.x11Display = c.x11;
    in.waylandProblem = [&] {
      asked++;
      return c.waylandProblem;
    };
    in.toplevelProblem = [&] {
      askedToplevel++;
      return c.toplevelProblem;
    };
    const WindowSystemChoice choice = chooseWindowSystem(in);
    EXPECT_EQ(choice.system, c.expected);
    EXPECT_EQ(choice.refused, c.refused);
    EXPECT_NE(choice.why.find(c.whySays), std::string::npos) << choice.why;
    // Connecting to a compositor is only tried where one is named.
    if (!c.wayland) {
      EXPECT_EQ(asked, 0);
    }
    // An upper bound only: when x11 is asked for, the table does not settle whether the compositor
    // is probed.
    EXPECT_LE(asked, 1);
    // The toplevel probe has an exact count: once when gnome-shell is asked for and a compositor
    // is named, otherwise not at all.
    EXPECT_EQ(askedToplevel, c.backend == "gnome-shell" && c.wayland ? 1 : 0);
  }
}

// A Plasma session goes to the plugin on Wayland and X11 alike, ahead of layer-shell. A missing
// plugin falls back when nothing was asked but refuses when plasma was, and asking for plasma
// works outside a Plasma session too.
TEST(WindowSystemChoice, PlasmaSessionsUseThePluginWhereItIsInstalled) {
  const std::string missing = "the Plasma wallpaper plugin is not installed";
  struct PlasmaCase {
    std::string name;
    std::string backend;
    bool plasmaSession;
    bool wayland;
    std::optional<std::string> plasmaProblem;
    WindowSystem expected;
    bool refused;
    std::string whySays;
  };
  const std::vector<PlasmaCase> cases = {
      {"Plasma Wayland", "", true, true, std::nullopt, WindowSystem::plasma, false, "plugin"},
      {"Plasma X11", "", true, false, std::nullopt, WindowSystem::plasma, false, "plugin"},
      {"Plasma without the plugin falls back, saying why", "", true, true, missing,
       WindowSystem::wayland, false, missing},
      {"another desktop", "", false, true, std::nullopt, WindowSystem::wayland, false,
       "layer-shell"},
      {"plasma asked", "plasma", false, false, std::nullopt, WindowSystem::plasma, false,
       "PELLORY_GARDEN_BACKEND"},
      {"plasma asked, plugin missing", "plasma", true, true, missing, WindowSystem::none, true,
       missing},
      {"wayland asked in Plasma", "wayland", true, true, std::nullopt, WindowSystem::wayland, false,
       "PELLORY_GARDEN_BACKEND"},
  };
  for (const PlasmaCase& c : cases) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    WindowSystemInputs in;
    in.backend = c.backend;
    in.waylandDisplay = c.wayland;
    // X11 is there in every row and Wayland has no problem, so a result of none can only come from
    // the plugin, not from the lack of another system.
    in.x11Display = true;
    in.waylandProblem = [] { return std::optional<std::string>(); };
    in.plasmaSession = c.plasmaSession;
    in.plasmaProblem = [&] {
      asked++;
      return c.plasmaProblem;
    };
    const WindowSystemChoice choice = chooseWindowSystem(in);
    EXPECT_EQ(choice.system, c.expected);
    EXPECT_EQ(choice.refused, c.refused);
    EXPECT_NE(choice.why.find(c.whySays), std::string::npos) << choice.why;
    EXPECT_LE(asked, 1);
    // Outside Plasma, with plasma not asked for, the plugin must not be looked for. The row asking
    // for wayland inside Plasma is held only to the limit of one.
    if (!c.plasmaSession && c.backend != "plasma") {
      EXPECT_EQ(asked, 0);
    }
  }
}

}  // namespace
}  // namespace pg
