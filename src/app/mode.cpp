/*
 * Answers questions about wallpaper modes from one constant table: an enum value finds its row by
 * index, a raw name by a search through the rows. What the menu offers is a shorter, separate
 * list, so a name can be recognised and its mode still not be offered. Reading a stored choice
 * passes through both, first the table and then the list.
 */
#include "app/mode.h"

#include <algorithm>

#include "platform/locale/language.h"

namespace pg::modes {
namespace {
struct Row {
  Mode mode;
  std::string_view raw;
  std::string_view ja;
  std::string_view en;
  std::string_view symbol;
};
// The rows stand in the enum's declaration order, because row() uses the enum value as the index:
// Mode::mushroom is 12 and must be kRows[12]. A row out of place would give another mode's name
// and title.
constexpr Row kRows[] = {
    {Mode::lightning, "lightning", "雷", "Thunderstorm", "cloud.bolt.fill"},
    {Mode::stars, "stars", "星空", "Starry sky", "moon.stars.fill"},
    {Mode::fireworks, "fireworks", "花火", "花火", "sparkles"},
    {Mode::deepsea, "deepsea", "深海", "Deep sea", "water.waves"},
    {Mode::zoo, "zoo", "動物園", "動物園", "pawprint.fill"},
    {Mode::lava, "lava", "溶岩湖", "溶岩湖", "flame.fill"},
    {Mode::volcano, "volcano", "火山噴火", "火山噴火", "mountain.2.fill"},
    {Mode::blackhole, "blackhole", "ブラックホール", "ブラックホール", "circle.dashed"},
    {Mode::solar, "solar", "太陽系", "太陽系", "sun.max.fill"},
    {Mode::aurora, "aurora", "オーロラ", "Aurora", "sparkles.rectangle.stack"},
    {Mode::campfire, "campfire", "焚き火", "焚き火", "flame"},
    {Mode::sun, "sun", "太陽の表面", "太陽の表面", "sun.haze.fill"},
    {Mode::mushroom, "mushroom", "きのこ", "Mushrooms", "camera.macro"},
    {Mode::bamboo, "bamboo", "竹林", "Bamboo grove", "leaf.fill"},
    {Mode::off, "off", "止める（普段の壁紙）", "Stop (normal wallpaper)", "photo"},
};
const Row& row(Mode m) {
  return kRows[static_cast<size_t>(m)];
}
}  // namespace

const std::array<Mode, 15>& allCases() {
  static const std::array<Mode, 15> all = [] {
    std::array<Mode, 15> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = kRows[i].mode;
    return a;
  }();
  return all;
}

const std::vector<Mode>& available() {
  static const std::vector<Mode> list = {Mode::lightning, Mode::stars,  Mode::deepsea, Mode::aurora,
                                         Mode::mushroom,  Mode::bamboo, Mode::off};
  return list;
}

Mode firstChoice() {
  return isOffered(Mode::mushroom) ? Mode::mushroom : Mode::lightning;
}

std::optional<Mode> fromRawValue(std::string_view raw) {
  for (const Row& r : kRows)
    if (r.raw == raw) return r.mode;
  return std::nullopt;
}

std::string_view rawValue(Mode m) {
  return row(m).raw;
}

std::string title(Mode m) {
  return std::string(isJapanese() ? row(m).ja : row(m).en);
}

std::string_view symbol(Mode m) {
  return row(m).symbol;
}

bool isOffered(Mode m) {
  const auto& a = available();
  return std::find(a.begin(), a.end(), m) != a.end();
}

Mode fromStored(const std::optional<std::string>& stored) {
  if (!stored) return firstChoice();
  auto m = fromRawValue(*stored);
  // A mode in the table but not in the list falls back too: "zoo" parses to Mode::zoo, is not
  // offered, and gives mushroom.
  return m && isOffered(*m) ? *m : firstChoice();
}

}  // namespace pg::modes
