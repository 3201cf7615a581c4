/*
 * Checks the tray tooltip for four arrangements of screens. With none the given mode is named, and
 * when the screens agree their mode is named once, even if it differs from the given one; only
 * when they differ does each screen get a line of its own.
 */
#include "app/tray_tooltip.h"

#include <gtest/gtest.h>

#include "platform/locale/language.h"

namespace pg {
namespace {

TEST(TrayTooltip, NamesTheProgramAndWhatTheScreensShow) {
  LanguageChoice english;
  english.set(false);
  struct Case {
    const char* what;
    Mode mode;
    std::vector<ScreenShows> screens;
    const char* tooltip;
  };
  const Case cases[] = {
      {"no screen yet", Mode::aurora, {}, "Pellory Garden: Aurora"},
      {"one screen", Mode::aurora, {{"DP-1", Mode::stars}}, "Pellory Garden: Starry sky"},
      {"all alike",
       Mode::aurora,
       {{"DP-1", Mode::off}, {"HDMI-1", Mode::off}},
       "Pellory Garden: Stop (normal wallpaper)"},
      {"each its own",
       Mode::aurora,
       {{"U27 (DP-1)", Mode::aurora}, {"HDMI-1", Mode::mushroom}},
       "Pellory Garden\nU27 (DP-1): Aurora\nHDMI-1: Mushrooms"},
  };
  for (const Case& c : cases) EXPECT_EQ(trayTooltip(c.mode, c.screens), c.tooltip) << c.what;
}

}  // namespace
}  // namespace pg
