#pragma once
#include <cstdint>
#include <optional>

#include "scenes/shader/shader_uniforms.h"

namespace pg {

// When the picked items of a harvest (or a dig) drop into the basket the game
// scenes show. The shader draws the same timing from extra2.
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

// The basket part of a game scene's after-step hook. It watches the game's harvest
// serial: a new serial starts the basket, written into extra2 as (start time,
// items, total before, 1) for the shader; extra2.w falls to 0 when it is over.
class HarvestBasket {
 public:
  explicit HarvestBasket(int64_t seenSerial) : seenSerial_(seenSerial) {}

  // Call on every step with the scene time (clock modulo one hour) and the game's
  // latest harvest. Answers the number of items landed while the basket plays,
  // none when no basket plays.
  std::optional<int64_t> update(Float4& extra2, double t, int64_t serial, int64_t count,
                                int64_t before);

  // The game's total before the harvest being shown, kept exact (extra2 holds floats).
  int64_t before() const { return before_; }
  int64_t seenSerial() const { return seenSerial_; }

  BasketTiming timing;

 private:
  int64_t seenSerial_;
  int64_t count_ = 0;
  int64_t before_ = 0;
};

}  // namespace pg
