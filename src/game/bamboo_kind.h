#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pg {

// One kind of bamboo the grove can plant. Positions in `all` are ids.
struct BambooKind {
  int64_t id = 0;
  std::string_view nameJa;
  std::string_view nameEn;
  int64_t price = 0;        // points to unlock
  int64_t shootValue = 0;   // points per dug shoot
  int64_t bambooValue = 0;  // points per felled culm

  static constexpr int64_t count = 5;
  static const std::array<BambooKind, count> all;

  static bool valid(int64_t id) { return id >= 0 && id < count; }

  // In the interface language.
  std::string name() const;
};

}  // namespace pg
