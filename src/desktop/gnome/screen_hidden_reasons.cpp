/*
 * Folds a list of reason names into one bit set, giving up at the first name it does not know.
 */
#include "desktop/gnome/screen_hidden_reasons.h"

#include <utility>

namespace pg {

std::optional<unsigned> parseScreenHiddenReasons(const std::vector<std::string>& names,
                                                 std::string& unknown) {
  static const std::pair<const char*, unsigned> kNames[] = {{"covered", kHiddenCovered},
                                                            {"fullscreen", kHiddenFullscreen},
                                                            {"locked", kHiddenLocked},
                                                            {"blanked", kHiddenBlanked},
                                                            {"overview", kHiddenOverview}};
  unsigned reasons = 0;
  for (const std::string& name : names) {
    unsigned bit = 0;
    for (const auto& [known, value] : kNames)
      if (name == known) bit = value;
    // Zero can stand for "not found" because each value in the table has a bit set.
    if (!bit) {
      unknown = name;
      return std::nullopt;
    }
    // "covered", "locked", "covered" gives 1 | 4 | 1 = 5. An empty list gives 0, which is still a
    // value and not the empty result of an unknown name.
    reasons |= bit;
  }
  return reasons;
}

}  // namespace pg
