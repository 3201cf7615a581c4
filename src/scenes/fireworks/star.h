#pragma once
#include <vector>

#include "platform/layers/color.h"
#include "platform/layers/frame_rate_range.h"

namespace pg::fireworks {

// A launch velocity, points per second.
struct Velocity {
  double dx = 0;
  double dy = 0;
  friend bool operator==(const Velocity&, const Velocity&) = default;
};

// One star of a burst: how it flies and how its trail looks.
struct Star {
  Velocity v;                 // already scaled to the screen
  double life = 0;            // seconds it flies and shows
  double drag = 1.6;          // per second
  double gravity = 40;        // points per second², before scaling
  double width = 1.6;         // line width of the trail, points
  double tail = 0.25;         // seconds of flight the trail lags behind the head
  std::vector<Color> colors;  // over the life; at least one
  bool glitter = false;       // flickering fade instead of a smooth one
  double fadeStart = 0.55;    // fraction of the life where fading begins
};

// Every fireworks animation plays at up to 15 frames a second: the trails are
// short and soft, and a salvo holds a thousand layers.
inline constexpr FrameRateRange fps24{8, 15, 15};

}  // namespace pg::fireworks
