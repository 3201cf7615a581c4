/*
 * Pins how a frame budget, given as a per cent of one CPU, gets from the defaults file or the
 * command line to a share of CPU time. stored() forgives bad input by falling back to 25, while
 * parse() refuses it with an empty optional. coreShare() then turns the per cent into a fraction,
 * where 0 stands for no limit.
 */
#include "app/frame_budget_setting.h"

#include <gtest/gtest.h>

#include "platform/defaults/defaults.h"
#include "testing/temp_dir.h"

namespace pg::testing {
namespace {

TEST(FrameBudgetSetting, StoredValuesOutsideTheRangeFallBackAndAHundredStaysNoLimit) {
  TempDir dir;
  EXPECT_EQ(frame_budget::stored(Defaults(dir / "defaults.json"), 2), 25) << "unset";
  // On two CPUs: up to 200; more counts as 200; anything else is the default.
  const std::pair<const char*, int> cases[] = {
      {"5", 5},     {"100", 100}, {"40", 40},   {"150", 150},   {"200", 200},
      {"350", 200}, {"4", 25},    {"12.5", 25}, {"\"50\"", 25}, {"true", 25},
      {"-30", 25},  {"null", 25}, {"1e300", 25}};
  for (const auto& [json, want] : cases) {
    SCOPED_TRACE(json);
    // The text is parsed as JSON first, so 12.5, "50" and true reach stored() with their own types
    // and show that only whole numbers count.
    const Defaults defaults(dir / "defaults.json",
                            nlohmann::json{{"frameBudget", nlohmann::json::parse(json)}});
    EXPECT_EQ(frame_budget::stored(defaults, 2), want);
  }
  EXPECT_EQ(
      frame_budget::coreShare(
          frame_budget::stored(Defaults(dir / "defaults.json", {{"frameBudget", 100}}), 8), false),
      0)
      << "a file written before keeps its meaning";
}

TEST(FrameBudgetSetting, TheCommandLineTakesUnlimitedOrWholePerCentsUpToAHundredPerCpu) {
  struct Case {
    const char* text;
    int cpus;
    std::optional<int> want;
  };
  // An empty want means refused. The ceiling is 100 per CPU, so 101 fails on one CPU and passes on
  // two. Excess is not clamped as in stored(): 201 on two CPUs gives nothing.
  for (const Case& c :
       {Case{"5", 1, 5}, Case{"100", 1, 100}, Case{"30%", 1, 30}, Case{"unlimited", 1, 100},
        Case{"101", 1, {}}, Case{"101", 2, 101}, Case{"200", 2, 200}, Case{"201", 2, {}},
        Case{"1500", 15, 1500}, Case{"", 4, {}}, Case{"4", 4, {}}, Case{"2x", 4, {}},
        Case{"-5", 4, {}}, Case{"12.5", 4, {}}, Case{"%", 4, {}}, Case{" 20", 4, {}},
        Case{"0x10", 4, {}}, Case{"Unlimited", 4, {}}, Case{"none", 4, {}}}) {
    EXPECT_EQ(frame_budget::parse(c.text, c.cpus), c.want) << c.text << " on " << c.cpus;
  }
  EXPECT_EQ(frame_budget::describe(100), "unlimited");
  EXPECT_EQ(frame_budget::describe(40), "40");
  EXPECT_EQ(frame_budget::refusal("7x", 2),
            "budget: '7x' is not a whole per cent from 5 to 200 nor 'unlimited'");
}

TEST(FrameBudgetSetting, PowerSaverHalvesTheBudgetAndAHundredMeansNoLimit) {
  EXPECT_EQ(frame_budget::coreShare(100, false), 0);
  // No limit counts as one full core before halving. Halving the 0 instead would leave power saver
  // unlimited.
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(100, true), 0.5);
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(25, false), 0.25);
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(25, true), 0.125);
  EXPECT_DOUBLE_EQ(frame_budget::coreShare(150, false), 1.5);
}

}  // namespace
}  // namespace pg::testing
