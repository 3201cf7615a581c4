#pragma once
#include <cstdint>
#include <optional>

#include "game/game_events.h"
#include "scenes/shader/shader_uniforms.h"

namespace pg {

// When the picked items of a harvest (or a dig) drop into the basket the game
// scenes show. The shader draws the same timing from HarvestBasket::uniform().
struct BasketTiming {
  double firstDrop = 0.9;  // seconds before the first item leaves
  double fall = 0.85;      // seconds each item falls
  double gap = 0.2;        // seconds between items leaving
  double linger = 3.6;     // after the last item has left, until the basket is over

  // Items landed `d` seconds after the start, out of `count`.
  int64_t landed(double d, int64_t count) const;
  // Whether a basket of `count` items started `d` seconds ago is over (or has not
  // begun: a negative d after the scene time wrapped at the hour).
  bool over(double d, int64_t count) const;
};

// The basket a game scene plays after a harvest, its state kept here: `announce`
// on the game's harvest event, `takeUp` and `update` on every step. The shader reads the same
// timing from `uniform()`: (start time, items, total before, 1 while playing).
class HarvestBasket {
 public:
  // `t` is the scene time (clock modulo one hour); the rest comes from the event.
  void start(double t, int64_t count, int64_t before);
  // A harvest as the game announced it; it starts playing at the next `takeUp`.
  void announce(const GameEvent& harvest) { announced_ = harvest; }
  void takeUp(double t);
  // The harvest taken up last: what the basket plays or played.
  const GameEvent& shown() const { return shown_; }
  // Items landed at scene time `t` while the basket plays; none when it does not.
  std::optional<int64_t> update(double t);

  Float4 uniform() const;
  bool playing() const { return playing_; }
  // The game's total before the harvest being shown, kept exact (the uniform holds floats).
  int64_t before() const { return before_; }

  BasketTiming timing;

 private:
  bool playing_ = false;
  float startTime_ = 0;  // as the shader sees it
  int64_t count_ = 0;
  int64_t before_ = 0;
  std::optional<GameEvent> announced_;
  GameEvent shown_;
};

}  // namespace pg
