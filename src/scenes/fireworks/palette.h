/*
 * Fixed colours for stars and a helper that draws one of the bright ones at random.
 */
#pragma once
#include <array>

#include "platform/layers/color.h"
#include "platform/random/random.h"

namespace pg::fireworks {

// The count must match the rows: one row too few still compiles and leaves a default Color to be
// drawn.
inline constexpr std::array<Color, 9> kColors{{
    {1, 0.22, 0.2, 1},
    {1, 0.5, 0.12, 1},
    {1, 0.86, 0.3, 1},
    {0.35, 1, 0.4, 1},
    {0.25, 0.7, 1, 1},
    {0.62, 0.4, 1, 1},
    {1, 0.4, 0.72, 1},
    {0.92, 0.94, 1, 1},
    {0.3, 0.95, 0.9, 1},
}};
inline constexpr Color kGold{1, 0.76, 0.36, 1};
// The middle colour here and in kPalmColors repeats kGold's numbers, so a new gold has to be
// entered in all three places.
inline constexpr std::array<Color, 3> kWillowColors{{
    {1, 0.88, 0.55, 1},
    {1, 0.76, 0.36, 1},
    {0.8, 0.45, 0.15, 1},
}};
inline constexpr std::array<Color, 3> kPalmColors{{
    {1, 0.9, 0.6, 1},
    {1, 0.76, 0.36, 1},
    {0.85, 0.5, 0.2, 1},
}};

// One of kColors, each as likely.
inline Color color(Random& random) {
  return kColors[static_cast<size_t>(random.below(static_cast<int64_t>(kColors.size())))];
}

}  // namespace pg::fireworks
