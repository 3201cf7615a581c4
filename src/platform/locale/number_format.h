#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pg {

// A whole number with `separator` between groups of three digits: 1,008 or -12,345.
std::string groupDigits(int64_t value, std::string_view separator);

// The grouping separator of the process's numeric locale (LC_ALL, LC_NUMERIC, LANG),
// read once. A locale that has none or cannot be loaded (C, POSIX, not generated)
// gives ",", the usual one for both interface languages.
const std::string& groupingSeparator();
// Tests pin the separator; production never calls it.
void overrideGroupingSeparator(std::string separator);

// groupDigits with the locale's separator.
std::string formatGrouped(int64_t value);

}  // namespace pg
