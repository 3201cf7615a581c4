/*
 * Builds the tray tooltip: a single line when all screens show the same mode, otherwise a line for
 * each screen below the name.
 */
#include "app/tray_tooltip.h"

#include <algorithm>

namespace pg {

std::string trayTooltip(Mode mode, const std::vector<ScreenShows>& screens) {
  const std::string name = "Pellory Garden";
  // With no screens the lambda never runs, so front() is not called on an empty vector.
  const bool alike = std::all_of(screens.begin(), screens.end(), [&](const ScreenShows& s) {
    return s.mode == screens.front().mode;
  });
  if (screens.empty() || alike)
    return name + ": " + modes::title(screens.empty() ? mode : screens.front().mode);
  std::string out = name;
  for (const ScreenShows& s : screens) out += "\n" + s.title + ": " + modes::title(s.mode);
  return out;
}

}  // namespace pg
