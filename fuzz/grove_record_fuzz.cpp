// The stored grove ("grove2" and its totals) as read at launch, then played a little.
#include "game/bamboo_grove.h"
#include "game/bamboo_kind.h"
#include "game/garden.h"
#include "quiet.h"
#include "stored_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  // Each key takes eight bytes in this order, so the four totals use the first 32 bytes and the
  // rest is the record. Reordering them would change what a saved input means.
  pg::fuzz::StoredGame world(data, size, "grove2",
                             {"groveDug", "groveFelled", "grovePlanting", "gardenPoints"});
  pg::Garden garden(world.defaults, world.loop, world.random);
  pg::BambooGrove grove(world.defaults, world.loop, world.random, garden);
  (void)grove.readyValue();
  (void)grove.grownValue();
  world.loop.advance(90);
  grove.advance();
  grove.digShoots();
  grove.fell();
  for (const pg::BambooKind& kind : pg::BambooKind::all) grove.choose(kind);
  grove.fertilize();
  // The false makes bad text come back as a discarded value instead of an exception.
  const auto again = nlohmann::json::parse(grove.record(), nullptr, false);
  if (again.is_discarded()) __builtin_trap();
  return 0;
}
