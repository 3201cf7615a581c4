/*
 * Runs chooseWallpaperLayer over a table of override and desktop pairs, checking both the layer it
 * picks and the reason it gives.
 */
#include "desktop/wayland/wallpaper_layer.h"

#include <gtest/gtest.h>

namespace pg {
namespace {

TEST(WallpaperLayer, BottomUnlessPlasmaOrTheUserSaysOtherwise) {
  struct Case {
    const char* override;
    const char* desktop;
    WallpaperLayer layer;
    const char* saying;  // in the log line
  };
  // An accepted override beats the desktop: "bottom" under KDE gives bottom, though KDE alone
  // gives background.
  const Case cases[] = {
      {"", "sway", WallpaperLayer::bottom, "above any background client"},
      {"", "", WallpaperLayer::bottom, "above any background client"},
      {"", "Hyprland", WallpaperLayer::bottom, "below every window"},
      {"", "KDE", WallpaperLayer::background, "Plasma"},
      {"", "ubuntu:KDE", WallpaperLayer::background, "Plasma"},
      // A name that only holds the word is another desktop.
      {"", "KDEish", WallpaperLayer::bottom, "above any background client"},
      {"background", "sway", WallpaperLayer::background, "PELLORY_GARDEN_LAYER"},
      {"bottom", "KDE", WallpaperLayer::bottom, "PELLORY_GARDEN_LAYER"},
      {"top", "sway", WallpaperLayer::bottom, "\"top\" is neither"},
      {"Background", "KDE", WallpaperLayer::background, "is ignored"},
  };
  for (const Case& c : cases) {
    const WallpaperLayerChoice choice = chooseWallpaperLayer(c.override, c.desktop);
    EXPECT_EQ(choice.layer, c.layer) << c.override << " / " << c.desktop;
    // The layer alone cannot tell some rows apart: "Background" under KDE expects background,
    // which KDE gives anyway, so only "is ignored" in the reason shows that the capitalised
    // override was not taken.
    EXPECT_NE(choice.why.find(c.saying), std::string::npos)
        << c.override << " / " << c.desktop << ": " << choice.why;
  }
}

}  // namespace
}  // namespace pg
