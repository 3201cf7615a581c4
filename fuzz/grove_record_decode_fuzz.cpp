// The stored grove ("grove2" and its totals) read as at launch, and nothing more:
// whatever the bytes, the grove read obeys what every grove promises. Nothing grows
// and nothing is saved, so this reaches far more inputs than grove_record, which
// plays each one on.
#include <cmath>

#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "quiet.h"
#include "stored_game.h"

namespace {

bool within(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

bool sound(const pg::BambooGrove& g) {
  using pg::BambooGrove;
  using pg::BambooKind;
  if (!BambooKind::valid(g.planting) || !g.unlocked.contains(0)) return false;
  for (int64_t k : g.unlocked)
    if (!BambooKind::valid(k)) return false;
  if (int64_t(g.culms.size()) > BambooGrove::capacity) return false;
  for (const BambooGrove::Culm& c : g.culms)
    if (!within(c.x, 0.03f, 0.97f) || !within(c.z, 0.05f, 1.0f) || !within(c.age, 0, 3) ||
        !within(c.seed, 0.05f, 0.95f) || !within(c.pace, 0.85, 1.15) || !BambooKind::valid(c.kind))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  // Laid out as grove_record reads its input, so the two share seeds.
  pg::fuzz::StoredGame world(data, size, "grove2",
                             {"groveDug", "groveFelled", "grovePlanting", "gardenPoints"});
  // Reading the grove never touches the garden it pays into, so one serves every input.
  static pg::fuzz::StoredGame payee(nullptr, 0, "garden3", {});
  static pg::Garden garden(payee.defaults, payee.loop, payee.random);
  const pg::BambooGrove grove(world.defaults, world.loop, world.random, garden);
  if (!sound(grove)) __builtin_trap();
  return 0;
}
