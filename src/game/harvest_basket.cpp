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

void HarvestBasket::start(double t, int64_t count, int64_t before) {
  playing_ = true;
  startTime_ = float(t);
  count_ = count;
  before_ = before;
}

void HarvestBasket::takeUp(double t) {
  if (!announced_) return;
  shown_ = *announced_;
  announced_.reset();
  start(t, shown_.count, shown_.before);
}

std::optional<int64_t> HarvestBasket::update(double t) {
  if (!playing_) return std::nullopt;
  // The start went to the shader as a 32-bit float; measured against the full time it
  // could lie just ahead of it and end the basket on its first step.
  const double d = double(float(t)) - double(startTime_);
  // Once it is over the panel shows the game's own numbers again.
  if (timing.over(d, count_)) {
    playing_ = false;
    return std::nullopt;
  }
  return timing.landed(d, count_);
}

Float4 HarvestBasket::uniform() const {
  return {startTime_, float(count_), float(before_), playing_ ? 1.0f : 0.0f};
}

}  // namespace pg
