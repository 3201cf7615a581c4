#include "scenes/stars/star_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "testing/temp_dir.h"

namespace pg::sky {
namespace {

using pg::testing::LogCapture;
using pg::testing::TempDir;

TEST(StarListTest, OnlyLinesOfExactlyFourNumbersAreStars) {
  struct Case {
    const char* line;
    bool star;
  };
  const Case cases[] = {
      // clang-format off
      {"83.8 -5.0 2.0 5000", true},
      {"83.8 -5.0 2.0", false},             // three numbers
      {"83.8 -5.0 2.0 5000 7", false},      // five
      {"83.8 -5.0 5.5 5000", true},         // the faintest loaded
      {"83.8 -5.0 5.51 5000", false},       // just too faint
      {"  83.8   -5.0 2.0  5000  ", true},  // runs of spaces
      {"83.8 -5.0 x 2.0 5000", true},       // a word is skipped, four numbers remain
      {"83.8 -5.0 2.0 5000K", false},       // "5000K" is not a number
      {"83.8\t-5.0 2.0 5000", false},       // only spaces separate
      {"+83.8 -5e0 .2e1 5000.", true},
      {"nan -5 2 5000", false},
      {"0x10 -5 2 5000", false},
      {"+-83.8 -5 2 5000", false},
      {"83.8 -5 2 1e999", false},           // out of range is not a number
      {"83.8 -5 - 2 5000", true},           // a lone sign is a word
      {"", false},
      // clang-format on
  };
  for (const Case& c : cases) {
    const StarList list = parseStarList(c.line);
    EXPECT_EQ(list.stars.size(), c.star ? 1u : 0u) << '"' << c.line << '"';
  }
  const StarList list = parseStarList("+83.8 -5e0 .2e1 5000.");
  ASSERT_EQ(list.stars.size(), 1u);
  EXPECT_EQ(list.stars[0], (Star{83.8, -5, 2, 5000}));
}

TEST(StarListTest, KeepsTheOrderAndCountsBadLines) {
  const StarList list = parseStarList(
      "10 1 1 4000\n"
      "\n"
      "20 2 6.5 4000\n"  // too faint: not a bad line
      "30 3\n"
      "40 4 4 4000\n"
      "1 2 3 4 5\n");
  ASSERT_EQ(list.stars.size(), 2u);
  EXPECT_EQ(list.stars[0].ra, 10);
  EXPECT_EQ(list.stars[1].ra, 40);
  EXPECT_EQ(list.badLines, 2);
  EXPECT_EQ(list.firstBadLine, 4);
}

TEST(StarListTest, CarriageReturnLineFeedDoesNotEndALine) {
  // The whole file is one line of many pieces, so nothing is a star.
  EXPECT_TRUE(parseStarList("10 1 1 4000\r\n20 2 2 4000\r\n").stars.empty());
  EXPECT_TRUE(parseStarList("10 1 1 4000\r\n").stars.empty());
  // A lone CR is a piece of its own line's last number.
  EXPECT_TRUE(parseStarList("10 1 1 4000\r").stars.empty());
  EXPECT_EQ(parseStarList("10 1 1 4000\n20 2 2 4000").stars.size(), 2u);
}

TEST(StarListTest, UnreadableListGivesNoStarsAndOneLogLine) {
  LogCapture log;
  TempDir dir;
  EXPECT_TRUE(readStarList(dir.path() / "missing.txt").empty());
  EXPECT_TRUE(readStarList(dir.path()).empty());  // a folder
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("missing.txt: cannot be read"), std::string::npos);
}

TEST(StarListTest, ReadsAFileAndLogsItsBadLinesOnce) {
  LogCapture log;
  TempDir dir;
  const auto path = dir.path() / "stars.txt";
  std::ofstream(path) << "10 1 1 4000\nbroken\n20 2 2 4000\n1 2\n";
  const auto stars = readStarList(path);
  ASSERT_EQ(stars.size(), 2u);
  EXPECT_EQ(stars[1], (Star{20, 2, 2, 4000}));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("2 line(s)"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("line 2"), std::string::npos) << log.lines()[0];
}

TEST(StarListTest, TheBuiltInListIsTheNakedEyeSky) {
  LogCapture log;
  const std::vector<Star>& stars = catalog();
  EXPECT_TRUE(log.lines().empty());
  // Every star to 5.5 of the whole sky: a little under 3000.
  EXPECT_GT(stars.size(), 2700u);
  EXPECT_LT(stars.size(), 3200u);
  // Brightest first; Sirius at its J2000 place, hot and white.
  EXPECT_NEAR(stars[0].ra, 101.2872, 0.001);
  EXPECT_NEAR(stars[0].dec, -16.7161, 0.001);
  EXPECT_LT(stars[0].mag, -1.4);
  EXPECT_GT(stars[0].temp, 9000);
  // Betelgeuse (α Ori) is there and red.
  const auto betelgeuse = std::find_if(stars.begin(), stars.end(), [](const Star& s) {
    return std::abs(s.ra - 88.7929) < 0.01 && std::abs(s.dec - 7.4071) < 0.01;
  });
  ASSERT_NE(betelgeuse, stars.end());
  EXPECT_LT(betelgeuse->temp, 3800);
  for (const Star& s : stars) {
    ASSERT_GE(s.ra, 0);
    ASSERT_LT(s.ra, 360);
    ASSERT_LE(std::abs(s.dec), 90);
    ASSERT_LE(s.mag, magLimit);
    ASSERT_GT(s.temp, 1500);
  }
  // Both hemispheres and every hour of right ascension.
  for (int hour = 0; hour < 24; hour++)
    EXPECT_TRUE(std::any_of(stars.begin(), stars.end(), [&](const Star& s) {
      return s.ra >= hour * 15 && s.ra < hour * 15 + 15 && s.mag < 4.5;
    })) << hour;
}

}  // namespace
}  // namespace pg::sky
