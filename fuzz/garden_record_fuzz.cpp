// The stored garden ("garden3" and its totals) as read at launch, then played a little.
#include "game/garden.h"
#include "game/mushroom_kind.h"
#include "quiet.h"
#include "stored_game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pg::fuzz::silenceLog();
  pg::fuzz::StoredGame world(data, size, "garden3", {"gardenHarvested", "gardenPoints"});
  pg::Garden garden(world.defaults, world.loop, world.random);
  (void)garden.ripeCount();
  (void)garden.ripeValue();
  world.loop.advance(90);
  garden.advance();
  garden.harvest();
  for (const pg::MushroomKind& kind : pg::MushroomKind::all)
    if (garden.canBuy(kind)) garden.buy(kind);
  garden.mist();
  // What it would store must read back.
  const auto again = nlohmann::json::parse(garden.record(), nullptr, false);
  if (again.is_discarded()) __builtin_trap();
  return 0;
}
