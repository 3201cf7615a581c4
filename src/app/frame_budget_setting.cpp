/*
 * Checks a frame budget where it enters, from the settings or from command-line text, and turns
 * the accepted per cent into the share of a core the desktop is given.
 */
#include "app/frame_budget_setting.h"

#include <charconv>

#include "platform/defaults/defaults.h"
#include "platform/log/log.h"

namespace pg::frame_budget {

int stored(const Defaults& defaults) {
  static std::string lastLogged;
  const auto value = defaults.number("frameBudget");
  if (!value) return kDefault;
  // The range is tested before the cast, so int() only sees values it can hold. 25.5 fails the
  // last test, as the cast gives 25.
  if (*value >= kMin && *value <= kMax && *value == double(int(*value))) return int(*value);
  const std::string text = std::to_string(*value);
  if (text != lastLogged) {
    lastLogged = text;
    log("settings: frameBudget " + text + " is not a whole per cent from " + std::to_string(kMin) +
        " to " + std::to_string(kMax) + "; using " + std::to_string(kDefault));
  }
  return kDefault;
}

std::optional<int> parse(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '%') digits.pop_back();
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Unread characters mean refusal: "25%" gives 25, but "25%%" leaves one sign over.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return {};
  if (value < kMin || value > kMax) return {};
  return value;
}

double coreShare(int percent, bool powerSaver) {
  // Saving power limits even 100, to 0.5; 25 becomes 0.125.
  if (percent >= kMax && !powerSaver) return 0;
  return percent / 100.0 * (powerSaver ? 0.5 : 1.0);
}

}  // namespace pg::frame_budget
