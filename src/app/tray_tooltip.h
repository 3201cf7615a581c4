#pragma once
#include <string>
#include <vector>

#include "app/mode.h"

namespace pg {

// What one screen shows, for the tray's tooltip.
struct ScreenShows {
  std::string title;  // as the menu names the screen
  Mode mode = Mode::off;
};

// The tray icon's tooltip: the program's name and what the screens show, on one
// line when every screen shows the same ("Pellory Garden: Aurora"), else a line per
// screen ("U27 (DP-1): Aurora"). With no screen, `mode` stands for them all.
std::string trayTooltip(Mode mode, const std::vector<ScreenShows>& screens);

}  // namespace pg
