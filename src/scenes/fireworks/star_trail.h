#pragma once
#include <memory>
#include <vector>

#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "platform/random/random.h"
#include "scenes/fireworks/star.h"

namespace pg::fireworks {

// Samples of a star's trajectory over its life: drag slows the launch velocity
// exponentially, gravity (× s) is not damped.
struct Trajectory {
  std::vector<Point> points;      // samples + 1 of them, the first at the start
  std::vector<double> fractions;  // arc length to each point ÷ the whole length
  double length = 0;              // never below 0.001
};
Trajectory trajectory(Point from, const Star& star, double s, int samples = 22);

// Where the trail ends at each sample when it lags `lag` samples behind the head:
// 0 until the lag has passed, then the head's fraction `lag` samples earlier.
std::vector<double> trailEnd(const std::vector<double>& fractions, double lag);

// The opacity key frames of a star: a smooth fade from `fadeStart`, or a glitter of
// ten random flickers between 0.15 and 1 up to 98 % of the life.
struct OpacityTrack {
  std::vector<double> values;
  std::vector<double> keyTimes;
};
OpacityTrack opacityTrack(const Star& star, Random& random);

// Adds the star's one or two stroked trail layers to `layer`, animated from
// `begin` (in `layer`'s time) for the star's life; outside it they show nothing.
// Returns where the star is at the end of its life.
Point addStar(Layer& layer, Point at, double begin, const Star& star, double s, Random& random);

}  // namespace pg::fireworks
