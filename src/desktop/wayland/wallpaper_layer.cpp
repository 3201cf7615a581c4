/*
 * Picks the layer for the wallpaper surfaces and words the reason for the log. A valid override
 * wins, then a KDE desktop, then the default.
 */
#include "desktop/wayland/wallpaper_layer.h"

#include <sstream>

namespace pg {
namespace {

// XDG_CURRENT_DESKTOP is a colon-separated list ("KDE", "sway", "Hyprland").
bool names(const std::string& list, const std::string& desktop) {
  // Whole entries are compared, case included: "ubuntu:KDE" contains "KDE", while "kde" does not
  // match.
  std::istringstream in(list);
  std::string entry;
  while (std::getline(in, entry, ':'))
    if (entry == desktop) return true;
  return false;
}

}  // namespace

WallpaperLayerChoice chooseWallpaperLayer(const std::string& override, const std::string& desktop) {
  std::string ignored;
  if (override == "background")
    return {WallpaperLayer::background, "the background layer (PELLORY_GARDEN_LAYER)"};
  if (override == "bottom")
    return {WallpaperLayer::bottom, "the bottom layer (PELLORY_GARDEN_LAYER)"};
  // An unknown value does not end the choice: the note is appended to whichever reason the desktop
  // check below gives.
  if (!override.empty())
    ignored = "; PELLORY_GARDEN_LAYER=\"" + override +
              "\" is neither \"background\" nor \"bottom\" and is ignored";
  if (names(desktop, "KDE"))
    return {WallpaperLayer::background,
            "the background layer: Plasma keeps its desktop under the windows itself" + ignored};
  return {WallpaperLayer::bottom,
          "the bottom layer, above any background client and below every window" + ignored};
}

}  // namespace pg
