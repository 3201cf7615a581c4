#pragma once

namespace pg {

// How often an animation wants to be drawn, in frames per second.
struct FrameRateRange {
  double minimum = 0;
  double maximum = 0;
  double preferred = 0;
  // The unset range: the animation leaves the rate to the display.
  bool isDefault() const { return minimum == 0 && maximum == 0 && preferred == 0; }
  friend bool operator==(const FrameRateRange&, const FrameRateRange&) = default;
};

// The range of the thunderstorm's and the meteors' animations.
inline constexpr FrameRateRange fps30{10, 30, 30};

}  // namespace pg
