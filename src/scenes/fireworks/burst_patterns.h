#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "platform/random/random.h"
#include "scenes/fireworks/star.h"

namespace pg::fireworks {

enum class Pattern : uint8_t {
  kiku,      // chrysanthemum: long gold trails turning to colour
  botan,     // peony: short glittering dots
  willow,    // long drooping gold
  palm,      // a few thick arms around a small heart
  senrin,    // thousand rings: a gold core, then small coloured pops around it
  kikuCore,  // chrysanthemum with a second, inner sphere
};
// The pattern for a draw k of 0…99: 26, 20, 16, 14, 12 and 12 in a hundred.
Pattern patternFor(int k);
std::string_view patternName(Pattern p);

// Builds bursts and comet fans as star layers in a container, for a screen of
// scale s (speeds and sizes grow with it). Begin times are in the container's time.
class BurstMaker {
 public:
  BurstMaker(Random& random, double s) : random_(random), scale_(s) {}

  // n velocities of `speed` × s, spread as a sphere seen from the front.
  std::vector<Velocity> sphere(int n, double speed, double jitter = 0.06);

  void burst(Pattern p, Layer& layer, Point at, double begin);
  void kiku(Layer& layer, Point at, double begin, bool core);
  void botan(Layer& layer, Point at, double begin);
  void willow(Layer& layer, Point at, double begin);
  void palm(Layer& layer, Point at, double begin);
  void senrin(Layer& layer, Point at, double begin);
  // Five to nine comets fanned upwards from a point of the ground line between
  // 20 % and 80 % of the width, some ending in a four-way crossette.
  void cometFan(Layer& layer, Size screen, double groundY, double begin);

  double scale() const { return scale_; }

 private:
  Point star(Layer& layer, Point at, double begin, const Star& star);

  Random& random_;
  double scale_;
};

}  // namespace pg::fireworks
