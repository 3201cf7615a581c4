/*
 * Runs lists of reason names through parseScreenHiddenReasons and checks either the combined bit
 * mask or the refusal with the name it reports; repeated names count once and upper case matters.
 */
#include "desktop/gnome/screen_hidden_reasons.h"

#include <gtest/gtest.h>

namespace pg {
namespace {

TEST(ScreenHiddenReasons, NamesToReasons) {
  struct Case {
    std::vector<std::string> names;
    std::optional<unsigned> expected;
    std::string unknown;
  };
  const std::vector<Case> cases = {
      {{}, 0u, ""},
      {{"covered"}, kHiddenCovered, ""},
      {{"fullscreen", "locked"}, kHiddenFullscreen | kHiddenLocked, ""},
      {{"blanked", "overview", "blanked"}, kHiddenBlanked | kHiddenOverview, ""},
      {{"covered", "fullscreen", "locked", "blanked", "overview"},
       kHiddenCovered | kHiddenFullscreen | kHiddenLocked | kHiddenBlanked | kHiddenOverview,
       ""},
      {{"covered", "minimized"}, std::nullopt, "minimized"},
      {{"Covered"}, std::nullopt, "Covered"},
      {{""}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Starts as a value no case expects, so the refused empty name proves that the parser itself
    // wrote the empty string.
    std::string unknown = "-";
    const auto got = parseScreenHiddenReasons(c.names, unknown);
    EXPECT_EQ(got, c.expected) << ::testing::PrintToString(c.names);
    if (!c.expected) {
      EXPECT_EQ(unknown, c.unknown);
    }
  }
}

}  // namespace
}  // namespace pg
