/*
 * Writes whole numbers with their digits in groups of three. formatGrouped() takes the separator
 * from groupingSeparator(), which prefers a pinned one over the locale's.
 */
#include "platform/locale/number_format.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>
#include <optional>

namespace pg {
namespace {

std::string fromLocale() {
  // The empty name selects the locale from the environment. A separate locale object leaves the
  // process's global locale untouched.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return ",";
  const char* sep = nl_langinfo_l(THOUSEP, loc);
  // Copied here because sep belongs to loc, which is freed next.
  std::string s = sep != nullptr ? sep : "";
  freelocale(loc);
  return s.empty() ? "," : s;
}

std::mutex& overrideMutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& overridden() {
  static std::optional<std::string> v;
  return v;
}

}  // namespace

std::string groupDigits(int64_t value, std::string_view separator) {
  // Through the unsigned magnitude so that INT64_MIN has one too.
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = negative ? "-" : "";
  for (size_t i = 0; i < digits.size(); i++) {
    // In 1234567 the separator goes before i = 1 (6 digits left) and i = 4 (3 left): 1,234,567.
    // The i > 0 test keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

const std::string& groupingSeparator() {
  {
    std::lock_guard lock(overrideMutex());
    if (overridden()) return *overridden();
  }
  static const std::string fromEnv = fromLocale();
  return fromEnv;
}

void overrideGroupingSeparator(std::string separator) {
  std::lock_guard lock(overrideMutex());
  overridden() = std::move(separator);
}

std::string formatGrouped(int64_t value) {
  return groupDigits(value, groupingSeparator());
}

}  // namespace pg
