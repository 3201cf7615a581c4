/*
 * Checks how a mode is read from text, which modes are offered and how they are titled in two
 * languages. Exact parsing and reading a stored value are tested apart, because the first answers
 * nothing for bad text while the second falls back to a mode.
 */
#include "app/mode.h"

#include <gtest/gtest.h>

#include "platform/locale/language.h"

namespace pg {
namespace {

TEST(Mode, RawValuesParseExactly) {
  for (Mode m : modes::allCases()) EXPECT_EQ(modes::fromRawValue(modes::rawValue(m)), m);
  EXPECT_EQ(modes::fromRawValue("aurora"), Mode::aurora);
  EXPECT_EQ(modes::fromRawValue("Aurora"), std::nullopt);
  EXPECT_EQ(modes::fromRawValue(""), std::nullopt);
  EXPECT_EQ(modes::fromRawValue("aurora "), std::nullopt);
  EXPECT_EQ(modes::allCases().size(), 15u);
  // Pins a position as well as the count, so a mode added or moved ahead of mushroom fails here.
  EXPECT_EQ(modes::allCases()[12], Mode::mushroom);
}

TEST(Mode, OfferedListFirstChoiceAndStoredFallback) {
  EXPECT_EQ(modes::available(),
            (std::vector<Mode>{Mode::lightning, Mode::stars, Mode::deepsea, Mode::aurora,
                               Mode::mushroom, Mode::bamboo, Mode::off}));
  EXPECT_EQ(modes::firstChoice(), Mode::mushroom);
  struct Case {
    std::optional<std::string> stored;
    Mode expected;
  };
  // Absent, unknown, not offered and wrongly capitalised values end at mushroom. A stored "off"
  // stays off, as it is an offered choice and not a missing one.
  for (const Case& c :
       {Case{std::nullopt, Mode::mushroom}, Case{"zoo", Mode::mushroom},
        Case{"fireworks", Mode::mushroom}, Case{"garbage", Mode::mushroom}, Case{"off", Mode::off},
        Case{"bamboo", Mode::bamboo}, Case{"Stars", Mode::mushroom}}) {
    EXPECT_EQ(modes::fromStored(c.stored), c.expected) << c.stored.value_or("<absent>");
  }
}

TEST(Mode, TitlesAndSymbols) {
  overrideJapanese(false);
  // With English selected, this mode, which is not offered, still has its Japanese title.
  EXPECT_EQ(modes::title(Mode::volcano), "火山噴火");
  EXPECT_EQ(modes::title(Mode::lightning), "Thunderstorm");
  EXPECT_EQ(modes::title(Mode::off), "Stop (normal wallpaper)");
  overrideJapanese(true);
  EXPECT_EQ(modes::title(Mode::bamboo), "竹林");
  EXPECT_EQ(modes::title(Mode::off), "止める（普段の壁紙）");
  EXPECT_EQ(modes::symbol(Mode::aurora), "sparkles.rectangle.stack");
  EXPECT_EQ(modes::symbol(Mode::mushroom), "camera.macro");
  overrideJapanese(false);
}

}  // namespace
}  // namespace pg
