#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pg {

// What the shell says hides a screen: a window covering it whole, a fullscreen
// window, the lock screen, the screen blanked, the overview over the background.
enum ScreenHiddenReason : unsigned {
  kHiddenCovered = 1u << 0,
  kHiddenFullscreen = 1u << 1,
  kHiddenLocked = 1u << 2,
  kHiddenBlanked = 1u << 3,
  kHiddenOverview = 1u << 4,
};

// The reasons by their names ("covered", "fullscreen", "locked", "blanked",
// "overview"), any order, repeats allowed; none is a screen shown. An unknown name
// gives nothing, with `unknown` set to it.
std::optional<unsigned> parseScreenHiddenReasons(const std::vector<std::string>& names,
                                                 std::string& unknown);

}  // namespace pg
