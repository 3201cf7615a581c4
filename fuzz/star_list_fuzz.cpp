// The star list reader on arbitrary bytes: it must never crash, and whatever it
// accepts must be four finite numbers no fainter than the limit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scenes/stars/star_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const pg::sky::StarList list = pg::sky::parseStarList(text);
  for (const pg::sky::Star& s : list.stars) {
    if (!std::isfinite(s.ra) || !std::isfinite(s.dec) || !std::isfinite(s.mag) ||
        !std::isfinite(s.temp) || s.mag > pg::sky::magLimit)
      __builtin_trap();
  }
  if (list.badLines < 0 || (list.badLines > 0) != (list.firstBadLine > 0)) __builtin_trap();
  // More stars than lines would mean a line was read twice.
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (list.stars.size() + size_t(list.badLines) > lines) __builtin_trap();
  return 0;
}
