#pragma once

namespace pg::sky {

// The sky's loop: it turns from `loopFrom` towards `loopTo`, fades out over the
// last three seconds, jumps back and fades in again. The first loop starts at
// Orion's right ascension − 35.
struct TimeLapse {
  // Past this angle the fade-out begins: `loopTo` less three real seconds of turning.
  static constexpr double fadeFrom = 153.0479465679869;
  static constexpr double fadeSeconds = 3;

  double lst = 48.8;  // local sidereal angle, degrees
  float opacity = 1;  // of the stars and the comet
  float fade = 0;     // 0 steady, −1 fading out, +1 fading in
  double clock = 0;   // seconds of animation (twinkling)

  bool fading() const { return fade != 0; }
  // Advances by dt seconds; true when the loop jumped back (a new comet is due).
  bool step(double dt);
};

}  // namespace pg::sky
