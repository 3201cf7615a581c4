#pragma once
#include <string>

namespace pg {

// Which layer-shell layer the wallpaper surfaces go on.
enum class WallpaperLayer {
  // Under everything, as a background client: stacked among other background
  // clients (a picture the compositor's configuration starts) by the compositor's
  // own order, which on wlroots puts the one mapped first on top.
  background,
  // Above every background client and below every window. Sized to what the panels'
  // exclusive zones leave, so a panel on the same layer is never covered.
  bottom,
};

struct WallpaperLayerChoice {
  WallpaperLayer layer = WallpaperLayer::bottom;
  std::string why;  // for the log
};

// `override` is PELLORY_GARDEN_LAYER ("background" or "bottom"; anything else is
// ignored and said so), `desktop` is XDG_CURRENT_DESKTOP. Without an override the
// bottom layer, except where the desktop keeps its own icons on it (Plasma's desktop
// on KWin, which is a background of its own).
WallpaperLayerChoice chooseWallpaperLayer(const std::string& override, const std::string& desktop);

}  // namespace pg
