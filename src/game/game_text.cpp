/*
 * Formats panel counts and durations as plain decimals in Japanese and English, and L returns the
 * one for the interface language.
 */
#include "game/game_text.h"

#include <cmath>

#include "platform/locale/language.h"

namespace pg::Text {
namespace {
std::string n(int64_t v) {
  return std::to_string(v);
}
}  // namespace

std::string overlay(int64_t points, int64_t harvested, int64_t growing, int64_t capacity) {
  return L(n(points) + " ポイント\n収穫 " + n(harvested) + "本\nいま生えている " + n(growing) +
               " / " + n(capacity) + "本",
           n(points) + " pts\nHarvested " + n(harvested) + "\nGrowing " + n(growing) + " / " +
               n(capacity));
}
// Durations are cut to whole units, not rounded: 119 seconds reads 1 min, 7199 seconds 1 h and
// 172799 seconds 1 days.
std::string duration(double seconds) {
  // Defined for finite values; anything else reads as the longest bucket.
  if (std::isnan(seconds) || seconds >= 604800) return L("1週間", "1 week");
  // Converting a double outside the range of int64_t is undefined, so hugely negative values,
  // minus infinity included, become INT64_MIN. The high side is already handled by the one-week
  // test.
  auto whole = [](double q) { return q < -9.2e18 ? INT64_MIN : int64_t(std::trunc(q)); };
  if (seconds < 3600) {
    auto v = n(whole(seconds / 60));
    return L(v + "分", v + " min");
  }
  if (seconds < 86400) {
    auto v = n(whole(seconds / 3600));
    return L(v + "時間", v + " h");
  }
  auto v = n(whole(seconds / 86400));
  return L(v + "日", v + " days");
}
std::string groveOverlay(int64_t points, int64_t dug, int64_t felled, int64_t growing,
                         int64_t capacity) {
  return L(n(points) + " ポイント\nたけのこ " + n(dug) + "本・伐採 " + n(felled) +
               "本\nいま生えている " + n(growing) + " / " + n(capacity) + "本",
           n(points) + " pts\nShoots dug " + n(dug) + " · Felled " + n(felled) + "\nGrowing " +
               n(growing) + " / " + n(capacity));
}

}  // namespace pg::Text
