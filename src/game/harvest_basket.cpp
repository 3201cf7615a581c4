#include "game/harvest_basket.h"

#include <algorithm>
#include <cmath>

namespace pg {

int64_t BasketTiming::landed(double d, int64_t count) const {
  const double n = std::floor((d - firstDrop - fall) / gap) + 1;
  if (!(n > 0)) return 0;
  return n >= double(count) ? std::max<int64_t>(count, 0) : int64_t(n);
}

bool BasketTiming::over(double d, int64_t count) const {
  const double lastLeaves = gap * double(std::max<int64_t>(0, count - 1));
  return d < 0 || d > fall + firstDrop + lastLeaves + linger;
}

std::optional<int64_t> HarvestBasket::update(Float4& extra2, double t, int64_t serial,
                                             int64_t count, int64_t before) {
  if (serial != seenSerial_) {
    seenSerial_ = serial;
    count_ = count;
    before_ = before;
    extra2 = {float(t), float(count), float(before), 1};
  }
  if (!(extra2.w > 0)) return std::nullopt;
  // The start went to the shader as a 32-bit float; measured against the full time it
  // could lie just ahead of it and end the basket on its first step.
  const double d = double(float(t)) - double(extra2.x);
  // Once it is over the panel shows the game's own numbers again.
  if (timing.over(d, count_)) {
    extra2.w = 0;
    return std::nullopt;
  }
  return timing.landed(d, count_);
}

}  // namespace pg
