/*
 * Moves the frame budget between its forms: the stored number, the word a caller types and the
 * share of a core. A bad stored value is replaced by a usable one, while a bad typed one is
 * refused. Both take their upper end from maxPercent, so 4 CPUs allow up to 400.
 */
#include "app/frame_budget_setting.h"

#include <algorithm>
#include <charconv>

#include "platform/defaults/defaults.h"
#include "platform/log/log.h"

namespace pg::frame_budget {

int maxPercent(int cpus) {
  return 100 * std::max(1, cpus);
}

int stored(const Defaults& defaults, int cpus) {
  static std::string lastLogged;
  const auto value = defaults.number("frameBudget");
  if (!value) return kDefault;
  const std::string text = std::to_string(*value);
  auto once = [&](const std::string& why) {
    if (text != lastLogged) log("settings: frameBudget " + text + " " + why);
    lastLogged = text;
  };
  if (*value < kMin || *value != double(int64_t(*value)) || *value > 1e6) {
    once("is not a whole per cent from " + std::to_string(kMin) + "; using " +
         std::to_string(kDefault));
    return kDefault;
  }
  const int top = maxPercent(cpus);
  if (*value > top) {
    once("is more than the " + std::to_string(cpus) + " CPU(s) here give; using " +
         std::to_string(top));
    return top;
  }
  return int(*value);
}

std::optional<int> parse(const std::string& text, int cpus) {
  if (text == "unlimited") return kUnlimited;
  std::string digits = text;
  if (!digits.empty() && digits.back() == '%') digits.pop_back();
  int value = 0;
  // from_chars stops at the first character that does not fit a number, so `end` must reach the
  // end of the text; that refuses "40x" and "40%%", since only one sign was taken off.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return {};
  if (value < kMin || value > maxPercent(cpus)) return {};
  return value;
}

std::string describe(int percent) {
  return percent == kUnlimited ? "unlimited" : std::to_string(percent);
}

std::string refusal(const std::string& text, int cpus) {
  return "budget: '" + text + "' is not a whole per cent from " + std::to_string(kMin) + " to " +
         std::to_string(maxPercent(cpus)) + " nor 'unlimited'";
}

double coreShare(int percent, bool powerSaver) {
  // While saving power, unlimited falls through to the formula: 100 gives 0.5, a real limit, and
  // 25 gives 0.125.
  if (percent == kUnlimited && !powerSaver) return 0;
  return percent / 100.0 * (powerSaver ? 0.5 : 1.0);
}

}  // namespace pg::frame_budget
