#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pg {

// One kind of mushroom a log can be inoculated with. Positions in `all` are ids.
struct MushroomKind {
  // A closed range of drawn sizes, scene units.
  struct Range {
    float lo = 0;
    float hi = 0;
  };

  int64_t id = 0;
  std::string_view nameJa;
  double cycle = 0;   // seconds from sprout to ripe at normal speed
  int64_t value = 0;  // points per ripe mushroom harvested
  int64_t price = 0;  // points a log of this kind costs
  Range size;
  bool ground = false;  // grows from the ground in front of the log, not from its bark
  double clusters = 0;  // chance that a new sprout joins a neighbour on the same log

  static constexpr int64_t count = 7;
  static const std::array<MushroomKind, count> all;
  static const std::array<std::string_view, count> english;

  static bool valid(int64_t id) { return id >= 0 && id < count; }

  // In the interface language.
  std::string name() const;
  // How long a growth time reads in the log shop.
  static std::string hours(double seconds);
};

}  // namespace pg
