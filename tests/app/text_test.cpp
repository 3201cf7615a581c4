/*
 * Checks the wording the program shows, in Japanese and in English. The tables of strings go
 * through expectRows, which builds each text once per language and compares it with the expected
 * one; durations have their own loop because they also test where one unit gives way to the next.
 * The language is a setting shared by the whole process, so it is switched just before a text is
 * built, and English is left in force afterwards.
 */
#include "app/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "game/game_text.h"
#include "platform/locale/language.h"

namespace pg {
namespace {

// Holds a function and not a finished string, because the text has to be built after the language
// is switched.
struct Row {
  const char* what;
  std::function<std::string()> make;
  std::string ja;
  std::string en;
};

void expectRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    overrideJapanese(true);
    EXPECT_EQ(r.make(), r.ja) << r.what;
    overrideJapanese(false);
    EXPECT_EQ(r.make(), r.en) << r.what;
  }
}

TEST(Text, Constants) {
  expectRows({
      {"mist", Text::mist, "霧吹きをかける（1日1回・今日いっぱい成長2倍）",
       "Mist the logs (once a day · 2× growth for the rest of today)"},
      {"misted", Text::misted, "霧吹き済み（今日は成長2倍）", "Misted today (2× growth today)"},
      {"harvestNotYet", Text::harvestNotYet, "収穫する（まだ育ちきっていません）",
       "Harvest (nothing fully grown yet)"},
      {"shop", Text::shop, "原木を買う", "Buy logs"},
      {"advertise", Text::advertise, "看板に広告を載せる", "Advertise on this sign"},
      {"stop", Text::stop, "止める（普段の壁紙）", "Stop (normal wallpaper)"},
      {"batteryNote", Text::batteryNote, "電源につないでいない時は普段の壁紙になります",
       "On battery, your normal wallpaper is shown"},
      {"quit", Text::quit, "終了", "Quit"},
      {"fertilize", Text::fertilize, "肥料をまく（1日1回・今日いっぱい成長2倍）",
       "Fertilize (once a day · 2× growth for the rest of today)"},
      {"fertilized", Text::fertilized, "肥料をまいた（今日は成長2倍）",
       "Fertilized today (2× growth today)"},
      {"digNotYet", Text::digNotYet, "たけのこを掘る（まだ掘りどきのものがありません）",
       "Dig bamboo shoots (none ready yet)"},
      {"fellNotYet", Text::fellNotYet, "竹を伐採する（まだ育ちきった竹がありません）",
       "Fell bamboo (none fully grown yet)"},
  });
}

// Names and durations handed in appear unchanged in either language, as "なめこ log" shows. With none
// owned the shop line drops its last part: 0 gives no "own", 2 gives "own 2".
TEST(Text, BuiltFromNumbers) {
  expectRows({
      {"harvest", [] { return Text::harvest(3, 120); }, "収穫する（3本・+120ポイント）",
       "Harvest (3 · +120 pts)"},
      {"tally", [] { return Text::tally(-5, 12); }, "-5ポイント　これまでの収穫 12本",
       "-5 pts · 12 harvested so far"},
      {"shopItem owned 0", [] { return Text::shopItem("なめこ", 40, "1時間", 3, 0); },
       "なめこの原木　40ポイント（1時間で育つ・1本3ポイント）",
       "なめこ log · 40 pts (grows in 1時間 · 3 pts each)"},
      {"shopItem owned 2", [] { return Text::shopItem("X", 1000, "12 h", 30, 2); },
       "Xの原木　1000ポイント（12 hで育つ・1本30ポイント）　所有2本",
       "X log · 1000 pts (grows in 12 h · 30 pts each) · own 2"},
      {"signLink", [] { return Text::signLink("Shop"); }, "看板：Shopを見る", "Sign: visit Shop"},
      {"overlay", [] { return Text::overlay(20, 10, 7, 64); },
       "20 ポイント\n収穫 10本\nいま生えている 7 / 64本", "20 pts\nHarvested 10\nGrowing 7 / 64"},
      {"dig", [] { return Text::dig(4, 23); }, "たけのこを掘る（4本・+23ポイント）",
       "Dig bamboo shoots (4 · +23 pts)"},
      {"fell", [] { return Text::fell(2, 30); }, "竹を伐採する（2本・+30ポイント）",
       "Fell bamboo (2 · +30 pts)"},
      {"groveTally", [] { return Text::groveTally(100, 3, 1); },
       "100ポイント　たけのこ 3本・伐採 1本", "100 pts · 3 shoots dug · 1 felled"},
      {"groveOverlay", [] { return Text::groveOverlay(100, 3, 1, 9, 60); },
       "100 ポイント\nたけのこ 3本・伐採 1本\nいま生えている 9 / 60本",
       "100 pts\nShoots dug 3 · Felled 1\nGrowing 9 / 60"},
  });
}

TEST(Text, DurationBoundaries) {
  struct Case {
    double seconds;
    std::string ja, en;
  };
  // Each unit is cut down, not rounded, and holds until the next begins: 3599 s is 59 min, 3600 s
  // is 1 h, 86399 s is 23 h. From 604800 s on the answer stays "1 week", even for 1e12.
  const Case cases[] = {
      {0, "0分", "0 min"},         {300, "5分", "5 min"},     {3599, "59分", "59 min"},
      {3600, "1時間", "1 h"},      {10800, "3時間", "3 h"},   {86399, "23時間", "23 h"},
      {86400, "1日", "1 days"},    {172800, "2日", "2 days"}, {604799, "6日", "6 days"},
      {604800, "1週間", "1 week"}, {1e12, "1週間", "1 week"}, {-120, "-2分", "-2 min"},
  };
  for (const Case& c : cases) {
    overrideJapanese(true);
    EXPECT_EQ(Text::duration(c.seconds), c.ja) << c.seconds;
    overrideJapanese(false);
    EXPECT_EQ(Text::duration(c.seconds), c.en) << c.seconds;
  }
  // Not a growth time at all: no crash, a defined answer.
  EXPECT_EQ(Text::duration(std::nan("")), "1 week");
  // The count of minutes is far below what 64 bits can hold, and the expected answer is the
  // smallest 64-bit integer. The loop ended with English, so these two checks compare English
  // text.
  EXPECT_EQ(Text::duration(-1e300), "-9223372036854775808 min");
}

}  // namespace
}  // namespace pg
