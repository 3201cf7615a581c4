#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pg {

// The whole of `s` as a finite decimal number ("12", "-1.5", "2e3"), read the same
// under every locale; none for anything else (spaces, hex, "inf", "nan").
std::optional<double> parseNumber(std::string_view s);

// As parseNumber, within lo...hi.
std::optional<double> parseNumberIn(std::string_view s, double lo, double hi);

// The whole of `s` as a whole number within lo...hi ("7", "7.0", "1e3"); none when it
// has a fraction or lies outside, so no conversion can overflow.
std::optional<int64_t> parseInteger(std::string_view s, int64_t lo, int64_t hi);

// Whether `s` is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(std::string_view s);

}  // namespace pg
