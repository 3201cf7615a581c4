/*
 * Checks digit grouping with an explicit separator, and the formatter that takes its separator
 * from a process-wide setting.
 */
#include "platform/locale/number_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pg {
namespace {

TEST(NumberFormat, GroupsOfThreeFromTheRight) {
  struct Case {
    int64_t value;
    const char* separator;
    const char* text;
  };
  // The separator is a string: U+202F takes three bytes in UTF-8, and an empty one turns grouping
  // off. The smallest int64_t has no positive counterpart, so plain negation would overflow.
  const Case cases[] = {
      {0, ",", "0"},
      {999, ",", "999"},
      {1000, ",", "1,000"},
      {1008, ",", "1,008"},
      {-1008, ",", "-1,008"},
      {123456, ",", "123,456"},
      {1234567, ".", "1.234.567"},
      {1234567, "\u202f", "1\u202f234\u202f567"},
      {1000, "", "1000"},
      {std::numeric_limits<int64_t>::min(), ",", "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) EXPECT_EQ(groupDigits(c.value, c.separator), c.text) << c.value;
}

TEST(NumberFormat, PinnedSeparatorIsUsed) {
  overrideGroupingSeparator(".");
  EXPECT_EQ(formatGrouped(1008), "1.008");
  overrideGroupingSeparator(",");
  EXPECT_EQ(formatGrouped(1008), "1,008");
}

}  // namespace
}  // namespace pg
