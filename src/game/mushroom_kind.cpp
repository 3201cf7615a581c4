/*
 * Holds the tables of mushroom kinds and turns a kind into its display name and a growth time into
 * text. Both tables are indexed by id, so a kind must sit at the same position in each.
 */
#include "game/mushroom_kind.h"

#include "game/game_text.h"
#include "platform/locale/language.h"

namespace pg {

// The log shader draws each kind by its id; keep the order.
const std::array<MushroomKind, MushroomKind::count> MushroomKind::all = {{
    {0, "しいたけ", 300, 1, 10, {0.055f, 0.09f}, false, 0.35},
    {1, "なめこ", 3600, 3, 40, {0.035f, 0.055f}, false, 0.7},
    {2, "えのき", 10800, 8, 150, {0.06f, 0.085f}, false, 0.2},
    {3, "きくらげ", 21600, 15, 400, {0.05f, 0.08f}, false, 0.4},
    {4, "まいたけ", 43200, 30, 1000, {0.08f, 0.11f}, false, 0.1},
    {5, "まつたけ", 172800, 120, 4000, {0.08f, 0.11f}, true, 0.2},
    {6, "ベニテングタケ（毒）", 604800, 400, 15000, {0.08f, 0.12f}, true, 0.3},
}};

const std::array<std::string_view, MushroomKind::count> MushroomKind::english = {
    "Shiitake", "Nameko", "Enoki", "Wood ear", "Maitake", "Matsutake", "Fly agaric (poisonous)",
};

std::string MushroomKind::name() const {
  // An id outside the table gives an empty English name instead of reading past the array.
  const std::string_view en = valid(id) ? english[size_t(id)] : std::string_view{};
  return std::string(L(nameJa, en));
}

std::string MushroomKind::hours(double seconds) {
  return Text::duration(seconds);
}

}  // namespace pg
