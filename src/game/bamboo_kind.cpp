#include "game/bamboo_kind.h"

#include "platform/locale/language.h"

namespace pg {

// The bamboo shader colours culms by id; keep the order.
const std::array<BambooKind, BambooKind::count> BambooKind::all = {{
    {0, "孟宗竹", "Moso bamboo", 0, 5, 10},
    {1, "真竹", "Madake", 300, 8, 15},
    {2, "黒竹", "Black bamboo", 1000, 15, 30},
    {3, "金明竹", "Golden striped bamboo", 3000, 30, 60},
    {4, "亀甲竹", "Tortoise-shell bamboo", 8000, 60, 120},
}};

std::string BambooKind::name() const {
  return std::string(L(nameJa, nameEn));
}

}  // namespace pg
