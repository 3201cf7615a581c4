#pragma once
#include <array>

namespace pg::deepsea {

// Creature kinds by number, in the order random arrivals are tried.
enum Kind : int {
  jellyfish = 0,
  combJelly = 1,
  planktonCloud = 2,
  siphonophore = 3,
  anglerfish = 4,
  bubble = 5,
  lanternfish = 6,
  deepSeaShark = 7,
  fireflySquid = 8,
  whaleShark = 9,
  spermWhale = 10,
  oarfish = 11,
  submersible = 12,
};
constexpr int kKindCount = 13;

// Half-extent of a kind's drawn quad in units of its `size`.
struct Aspect {
  float width, height;
};
inline constexpr std::array<Aspect, kKindCount> kAspects{{
    {1, 1.7f},
    {0.6f, 1},
    {1, 1},
    {1, 0.4f},
    {1, 0.75f},
    {1, 1},
    {1, 0.45f},
    {1, 0.42f},
    {0.5f, 1},
    {1, 0.4f},
    {1, 0.4f},
    {1, 0.14f},
    {1, 0.32f},
}};

// Random arrivals: a kind spawns while fewer than `cap` exist, at `rate` per second.
struct Arrival {
  int kind;
  int cap;
  float rate;
};
// Tried in this order every step; lanternfish arrive as whole schools.
inline constexpr std::array<Arrival, 12> kArrivals{{
    {jellyfish, 10, 0.2f},
    {combJelly, 6, 0.125f},
    {planktonCloud, 6, 0.4f},
    {siphonophore, 2, 1.0f / 30},
    {anglerfish, 2, 0.025f},
    {lanternfish, 24, 1.0f / 18},
    {deepSeaShark, 1, 1.0f / 35},
    {fireflySquid, 6, 1.0f / 9},
    {whaleShark, 1, 1.0f / 60},
    {spermWhale, 1, 1.0f / 75},
    {oarfish, 1, 1.0f / 60},
    {submersible, 1, 1.0f / 90},
}};
// Bubbles come in bursts of 10 to 18, whatever else is about.
constexpr float kBubbleBurstRate = 1.0f / 120;

// Whether a kind swims in from the side of the screen.
constexpr bool entersFromEdge(int kind) {
  return kind == anglerfish || kind == deepSeaShark || kind == whaleShark || kind == spermWhale ||
         kind == oarfish || kind == submersible;
}

}  // namespace pg::deepsea
