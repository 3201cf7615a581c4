/*
 * Checks the frame budget, a whole percentage from 5 to 100, from reading to use. stored takes it
 * from the defaults and answers 25 for anything unset or unfit, parse takes it from the command
 * line and answers nothing instead, and coreShare turns it into a fraction of a core.
 */
#include "app/frame_budget_setting.h"

#include <gtest/gtest.h>

#include "platform/defaults/defaults.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

TEST(FrameBudgetSetting, StoredValuesOutsideTheRangeFallBackToTheDefault) {
  TempDir dir;
  EXPECT_EQ(frame_budget::stored(Defaults(dir / "defaults.json")), 25) << "unset";
  const std::pair<const char*, int> cases[] = {
      {"5", 5},     {"100", 100},   {"40", 40},   {"4", 25},   {"101", 25},
      {"12.5", 25}, {"\"50\"", 25}, {"true", 25}, {"-30", 25}, {"null", 25}};
  for (const auto& [json, want] : cases) {
    SCOPED_TRACE(json);
    const Defaults defaults(dir / "defaults.json",
                            nlohmann::json{{"frameBudget", nlohmann::json::parse(json)}});
    EXPECT_EQ(frame_budget::stored(defaults), want);
  }
}

TEST(FrameBudgetSetting, TheCommandLineTakesWholePerCentsInRange) {
  EXPECT_EQ(frame_budget::parse("5"), 5);
  EXPECT_EQ(frame_budget::parse("100"), 100);
  EXPECT_EQ(frame_budget::parse("30%"), 30);
  for (const char* bad : {"", "4", "101", "2x", "-5", "12.5", "%", " 20", "0x10"})
    EXPECT_FALSE(frame_budget::parse(bad)) << bad;
}

// A share of 0 means no limit, so the halving must come first: 100 with power saver becomes 0.5,
// not half of 0.
TEST(FrameBudgetSetting, PowerSaverHalvesTheBudgetAndAHundredMeansNoLimit) {
  EXPECT_EQ(frame_budget::coreShare(100, false), 0);
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(100, true), 0.5);
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(25, false), 0.25);
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(25, true), 0.125);
}

}  // namespace
}  // namespace pg::testing
