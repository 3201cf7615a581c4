/*
 * Examines generated scripts as plain text, without running them, and the parsing of the records
 * that come back. assigned() cuts one literal out of a script and parses it, so a test can compare
 * it with the value that went in. savedFromJson() and parseTakeover() are each fed good and bad
 * records mixed together to see which survive.
 */
#include "desktop/plasma/wallpaper_script.h"

#include <gtest/gtest.h>

#include <string>

// The scripts handed to plasmashell: whatever stored or reported text goes in,
// it stays a JSON literal (ASCII only) and never becomes code; stored records that
// fail the checks cost only themselves.
namespace pg::plasma {
namespace {

// The JSON literal a script assigns to `var NAME = ...;` on a line of its own.
nlohmann::json assigned(const std::string& script, const std::string& name) {
  const std::string head = "var " + name + " = ";
  const size_t at = script.find(head);
  EXPECT_NE(at, std::string::npos) << name;
  // The first semicolon followed by a newline ends the literal. JSON escapes newlines inside
  // strings, so stored text cannot cut it short.
  const size_t start = at + head.size(), end = script.find(";\n", start);
  return nlohmann::json::parse(script.substr(start, end - start));
}

bool ascii(const std::string& s) {
  // Where char is signed, bytes from 0x80 up would be negative and the comparison would never
  // catch them.
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

TEST(WallpaperScript, HostileTextStaysInsideItsLiteral) {
  // Unescaped, the quote would close the literal, the call would remove the desktops and the
  // slashes would comment out the rest of the line.
  const std::string hostile = "x\"; desktops().forEach(function (d) { d.remove(); }); //\u2028y";
  SavedWallpaper s;
  s.desktop = 3;
  s.plugin = "org.kde.image";
  s.settings = {{"Image", hostile}, {"FillMode", 2}};
  const std::string take = takeoverScript(hostile, {s}, {7, 9});
  EXPECT_TRUE(ascii(take)) << "U+2028 would end a line of the script";
  EXPECT_EQ(assigned(take, "ours"), hostile);
  EXPECT_EQ(assigned(take, "saved"), toJson({s}));
  EXPECT_EQ(assigned(take, "declined"), nlohmann::json({7, 9}));
  // The hostile text appears only escaped.
  EXPECT_EQ(take.find("x\"; desktops()"), std::string::npos);

  const std::string restore = restoreScript(hostile, {s});
  EXPECT_TRUE(ascii(restore));
  EXPECT_EQ(assigned(restore, "ours"), hostile);
  EXPECT_EQ(assigned(restore, "saved")[0]["settings"]["Image"], hostile);
}

TEST(WallpaperScript, StoredRecordsAreCheckedOneByOne) {
  const nlohmann::json stored = nlohmann::json::parse(R"([
    {"desktop": 1, "plugin": "org.kde.image", "settings": {"Image": "file:///a.png", "Blur": true}},
    {"desktop": 2, "plugin": "evil\"plugin", "settings": {}},
    {"desktop": -4, "plugin": "org.kde.color"},
    {"desktop": 5, "plugin": "org.kde.color", "settings": {"Color": {"nested": 1}}},
    {"desktop": "6", "plugin": "org.kde.color"},
    {"desktop": 7, "plugin": "org.kde.slideshow"},
    "not a record"
  ])");
  int dropped = 0;
  const auto saved = savedFromJson(stored, dropped);
  // The first and sixth records survive. The others fall to a quote in the plugin name, a negative
  // desktop, a nested setting value, a desktop given as a string, and an entry that is no object.
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(dropped, 5);
  EXPECT_EQ(saved[0].desktop, 1);
  EXPECT_EQ(saved[0].settings["Image"], "file:///a.png");
  EXPECT_EQ(saved[1].plugin, "org.kde.slideshow");
  EXPECT_TRUE(saved[1].settings.is_object()) << "no settings reads as none";
  EXPECT_EQ(savedFromJson(toJson(saved), dropped), saved) << "stored form round trip";
  EXPECT_TRUE(savedFromJson(nlohmann::json(), dropped).empty());
  EXPECT_EQ(dropped, 0) << "nothing stored is nothing lost";
  // The count is set afresh by each call, not added to: 5 after the first, 0 for null, 1 for a
  // value that is not a list.
  EXPECT_TRUE(savedFromJson(nlohmann::json("junk"), dropped).empty());
  EXPECT_EQ(dropped, 1);
}

TEST(WallpaperScript, PlasmashellsAnswerIsReadWithTheSameChecks) {
  std::string why;
  EXPECT_FALSE(parseTakeover("TypeError: desktops is not a function", why));
  EXPECT_NE(why.find("not JSON"), std::string::npos);
  const auto t = parseTakeover(
      R"({"saved": [{"desktop": 1, "plugin": "org.kde.image", "settings": {}},
                    {"desktop": 2, "plugin": "bad id", "settings": {}}],
          "declined": [4, "x", 5]})",
      why);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->saved.size(), 1u);
  EXPECT_EQ(t->saved[0].plugin, "org.kde.image");
  EXPECT_EQ(t->declined, (std::vector<int>{4, 5}));
  // A reason can come with a result: here it counts the one refused record, while the "x" in
  // declined is left out without being counted.
  EXPECT_NE(why.find("1 desktop(s)"), std::string::npos);
}

}  // namespace
}  // namespace pg::plasma
