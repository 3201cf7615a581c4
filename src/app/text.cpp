/*
 * Words the menu's texts in Japanese or English, with the language settled through L or isJapanese
 * each time a text is asked for. The functions keep no state and decide nothing about the games:
 * the caller picks between pairs such as harvest and harvestNotYet and passes in the numbers.
 */
#include "app/text.h"

#include <cmath>

#include "platform/locale/language.h"

namespace pg::Text {
namespace {
// Plain decimal digits without grouping, so 12500 gives "12500". The conversion is needed because
// appending an integer to a std::string with += would add a single character instead of its
// digits.
std::string n(int64_t v) {
  return std::to_string(v);
}
}  // namespace

std::string mist() {
  return L("霧吹きをかける（1日1回・今日いっぱい成長2倍）",
           "Mist the logs (once a day · 2× growth for the rest of today)");
}
std::string misted() {
  return L("霧吹き済み（今日は成長2倍）", "Misted today (2× growth today)");
}
std::string harvestNotYet() {
  return L("収穫する（まだ育ちきっていません）", "Harvest (nothing fully grown yet)");
}
std::string shop() {
  return L("原木を買う", "Buy logs");
}
std::string advertise() {
  return L("看板に広告を載せる", "Advertise on this sign");
}
std::string stop() {
  return L("止める（普段の壁紙）", "Stop (normal wallpaper)");
}
std::string batteryNote() {
  return L("電源につないでいない時は普段の壁紙になります",
           "On battery, your normal wallpaper is shown");
}
std::string quit() {
  return L("終了", "Quit");
}
std::string fertilize() {
  return L("肥料をまく（1日1回・今日いっぱい成長2倍）",
           "Fertilize (once a day · 2× growth for the rest of today)");
}
std::string fertilized() {
  return L("肥料をまいた（今日は成長2倍）", "Fertilized today (2× growth today)");
}
std::string digNotYet() {
  return L("たけのこを掘る（まだ掘りどきのものがありません）",
           "Dig bamboo shoots (none ready yet)");
}
std::string fellNotYet() {
  return L("竹を伐採する（まだ育ちきった竹がありません）", "Fell bamboo (none fully grown yet)");
}

// Zero gets no special wording: harvest(0, 0) reads "Harvest (0 · +0 pts)", so a caller with
// nothing ripe wants harvestNotYet.
std::string harvest(int64_t count, int64_t points) {
  return L("収穫する（" + n(count) + "本・+" + n(points) + "ポイント）",
           "Harvest (" + n(count) + " · +" + n(points) + " pts)");
}
std::string tally(int64_t points, int64_t harvested) {
  return L(n(points) + "ポイント　これまでの収穫 " + n(harvested) + "本",
           n(points) + " pts · " + n(harvested) + " harvested so far");
}
// Branches on the language itself because the owned count is added only from 1 up. `hours` comes
// as finished text, unit included: "Oak", 120, "8 h", 15 and 2 give "Oak log · 120 pts (grows in 8
// h · 15 pts each) · own 2"; with 0 owned the text ends at the bracket.
std::string shopItem(const std::string& name, int64_t price, const std::string& hours,
                     int64_t value, int64_t owned) {
  if (isJapanese()) {
    std::string s = name + "の原木　" + n(price) + "ポイント（" + hours + "で育つ・1本" + n(value) +
                    "ポイント）";
    if (owned >= 1) s += "　所有" + n(owned) + "本";
    return s;
  }
  std::string s =
      name + " log · " + n(price) + " pts (grows in " + hours + " · " + n(value) + " pts each)";
  if (owned >= 1) s += " · own " + n(owned);
  return s;
}
std::string signLink(const std::string& title) {
  return L("看板：" + title + "を見る", "Sign: visit " + title);
}
std::string dig(int64_t count, int64_t points) {
  return L("たけのこを掘る（" + n(count) + "本・+" + n(points) + "ポイント）",
           "Dig bamboo shoots (" + n(count) + " · +" + n(points) + " pts)");
}
std::string fell(int64_t count, int64_t points) {
  return L("竹を伐採する（" + n(count) + "本・+" + n(points) + "ポイント）",
           "Fell bamboo (" + n(count) + " · +" + n(points) + " pts)");
}
std::string groveTally(int64_t points, int64_t dug, int64_t felled) {
  return L(n(points) + "ポイント　たけのこ " + n(dug) + "本・伐採 " + n(felled) + "本",
           n(points) + " pts · " + n(dug) + " shoots dug · " + n(felled) + " felled");
}

std::string notSaving() {
  return L("変更を保存できていません", "Changes are not being saved");
}
// The warning reuses notSaving, so its wording stays the same wherever it appears. Japanese puts
// it in full-width brackets, English after a dash.
std::string versionLine(const std::string& version, bool savingFails) {
  std::string line = L("バージョン ", "Version ") + version;
  if (savingFails) line += L("（", " — ") + notSaving() + L("）", "");
  return line;
}

}  // namespace pg::Text
