#include "headless/parse_number.h"

#include <charconv>
#include <cmath>

namespace pg {

std::optional<double> parseNumber(std::string_view s) {
  // from_chars takes no sign of its own but '-'; a leading '+' is refused too.
  double v = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v, std::chars_format::general);
  if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> parseNumberIn(std::string_view s, double lo, double hi) {
  const auto v = parseNumber(s);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

std::optional<int64_t> parseInteger(std::string_view s, int64_t lo, int64_t hi) {
  const auto v = parseNumber(s);
  // Compared as doubles before the conversion, so 1e20 never reaches int64_t.
  // 2^63 itself is where int64_t ends; double(INT64_MAX) rounds up to it.
  if (!v || *v != std::floor(*v) || *v >= 0x1p63 || *v < -0x1p63) return std::nullopt;
  const auto i = int64_t(*v);
  if (i < lo || i > hi) return std::nullopt;
  return i;
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace pg
