#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pg {

// What the wallpaper shows. Declaration order is the scene table's order.
enum class Mode {
  lightning,
  stars,
  fireworks,
  deepsea,
  zoo,
  lava,
  volcano,
  blackhole,
  solar,
  aurora,
  campfire,
  sun,
  mushroom,
  bamboo,
  off,
};

namespace modes {
const std::array<Mode, 15>& allCases();
// The modes the menu offers, in menu order.
const std::vector<Mode>& available();
Mode firstChoice();
std::optional<Mode> fromRawValue(std::string_view raw);  // exact, case-sensitive
std::string_view rawValue(Mode m);
std::string title(Mode m);  // in the interface language
std::string_view symbol(Mode m);
bool isOffered(Mode m);
// The stored choice, or `firstChoice` when absent, unknown or not offered.
Mode fromStored(const std::optional<std::string>& stored);
}  // namespace modes

}  // namespace pg
