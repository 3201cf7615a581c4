#pragma once
#include <array>
#include <memory>

#include "platform/layers/animation.h"
#include "platform/layers/color.h"
#include "platform/layers/frame_rate_range.h"
#include "platform/layers/geometry.h"
#include "platform/layers/layer.h"
#include "platform/random/random.h"

namespace pg::sky {

// Airliner lights blink slowly; their animations ask for no more than this.
inline constexpr FrameRateRange airplaneRate{8, 15, 15};

// One crossing of the screen, from edge to edge just outside it.
struct Flight {
  Point from;
  Point to;
  double duration = 0;  // seconds
  bool rightToLeft = false;
};
Flight drawFlight(Random& random, Size screen);

// The body is 12 × 6 points; the white strobe sits at its rear.
inline constexpr Size airplaneBody{12, 6};
inline double strobeX(bool rightToLeft) {
  return rightToLeft ? 11 : 1;
}

// A light of the body; a period of 0 means it does not blink.
struct AirplaneLight {
  double size;
  Point centre;
  Color colour;
  double period;
  double on;
  double offset;
};
// Steady light, red beacon, white strobe.
std::array<AirplaneLight, 3> airplaneLights(bool rightToLeft);

// The opacity key frames of a blinking light, repeated forever.
KeyframeAnimation blinkAnimation(const AirplaneLight& light);
// From `from` to `to` over the flight, begun at `beginTime`, held before and after.
BasicAnimation flyAnimation(const Flight& flight, double beginTime);

// The body with its lights and animations, resting at the flight's end.
std::shared_ptr<Layer> buildAirplane(const Flight& flight, double beginTime);

}  // namespace pg::sky
