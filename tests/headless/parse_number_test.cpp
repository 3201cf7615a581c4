/*
 * Checks how text becomes numbers and what counts as valid UTF-8, mostly through tables of
 * accepted and refused input. Refused numbers come back as an empty optional, so each table
 * compares optionals directly.
 */
#include "headless/parse_number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>

#include "testing/comma_locale.h"

namespace pg {
namespace {

TEST(ParseNumber, TakesWholeFiniteDecimalsOnly) {
  EXPECT_EQ(parseNumber("1.5"), 1.5);
  EXPECT_EQ(parseNumber("-2e3"), -2000.0);
  EXPECT_EQ(parseNumber("7"), 7.0);
  // The whole text has to be the number: a space or unit on either side spoils it, and 1e400 is
  // refused because it exceeds the range of a double.
  for (const char* bad : {"", " 1", "1 ", "+1", "1,5", "0x10", "inf", "nan", "1e400", "1.5s", "."})
    EXPECT_EQ(parseNumber(bad), std::nullopt) << bad;
}

TEST(ParseNumber, IntegersStayInTheirRangeWhateverTheSize) {
  struct Case {
    const char* text;
    std::optional<int64_t> want;
  };
  // "12.0" and "1e2" pass because their value is whole, however it is written; -1 and 101 lie just
  // outside 0 to 100.
  const Case cases[] = {
      {"12", 12},           {"12.0", 12},          {"1e2", 100},           {"12.5", std::nullopt},
      {"-1", std::nullopt}, {"101", std::nullopt}, {"1e20", std::nullopt}, {"-1e300", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInteger(c.text, 0, 100), c.want) << c.text;
  // The bounds of a 64-bit integer themselves never overflow the conversion.
  EXPECT_EQ(parseInteger("9.3e18", INT64_MIN, INT64_MAX), std::nullopt);
  // As a double this rounds up to 2^63, one past the largest int64_t, so it is refused; -2^63 is
  // exact and passes.
  EXPECT_EQ(parseInteger("9223372036854775807", INT64_MIN, INT64_MAX), std::nullopt);
  EXPECT_EQ(parseInteger("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
}

// Scripts and command lines mean the same under the user's locale.
TEST(ParseNumber, ADecimalCommaLocaleChangesNothing) {
  // Stays in force until the test ends. Without the check on ok() the test could pass with no
  // comma locale set.
  testing::CommaLocale german;
  ASSERT_TRUE(german.ok()) << "localedef could not build de_DE.UTF-8 (package 'locales')";
  EXPECT_EQ(parseNumber("1.5"), 1.5);
  EXPECT_EQ(parseNumber("1,5"), std::nullopt);
}

TEST(ParseNumber, ValidUtf8) {
  for (const char* good : {"", "plain", "\xe3\x82\xad\xe3\x83\x8e\xe3\x82\xb3", "\xf0\x9f\x8d\x84"})
    EXPECT_TRUE(isValidUtf8(good)) << good;
  for (const char* bad :
       {"\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe3\x82", "\x80"})
    EXPECT_FALSE(isValidUtf8(bad));
}

}  // namespace
}  // namespace pg
