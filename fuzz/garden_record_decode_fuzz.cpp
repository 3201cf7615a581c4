// The stored garden ("garden3" and its totals) read as at launch, and nothing more:
// whatever the bytes, the garden read obeys what every garden promises. Nothing grows
// and nothing is saved, so this reaches far more inputs than garden_record, which
// plays each one on.
#include <cmath>

#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "quiet.h"
#include "stored_game.h"

namespace {

bool within(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

bool sound(const pg::Garden& g) {
  using pg::Garden;
  using pg::MushroomKind;
  for (int64_t k : g.slots)
    if (k < -1 || k >= MushroomKind::count) return false;
  if (!within(g.moisture, 0.15, 1.0)) return false;
  if (int64_t(g.shrooms.size()) > Garden::capacity) return false;
  for (const Garden::Shroom& s : g.shrooms) {
    if (s.slot < 0 || s.slot >= Garden::places || g.slots[size_t(s.slot)] < 0) return false;
    if (s.kind < 0 || s.kind >= MushroomKind::count) return false;
    const MushroomKind& kind = MushroomKind::all[size_t(s.kind)];
    const bool placed = kind.ground ? within(s.u, -4, 4) && within(s.v, -4, 4)
                                    : within(s.u, 0, 1) && within(s.v, -1, 1);
    if (!placed || !within(s.age, 0, 1) || !within(s.size, 0, kind.size.hi) ||
        !within(s.seed, 0, 1) || !within(s.pace, 0.8, 1.2))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  pg::fuzz::StoredGame world(data, size, "garden3", {"gardenHarvested", "gardenPoints"});
  const pg::Garden garden(world.defaults, world.loop, world.random);
  if (!sound(garden)) __builtin_trap();
  return 0;
}
