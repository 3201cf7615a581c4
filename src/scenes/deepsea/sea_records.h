#pragma once
#include <cstdint>

namespace pg::deepsea {

// The std140 block "U" every deep-sea pipeline reads (sea_uniforms.glsl).
struct SeaUniforms {
  // W, H in points; scene time modulo 3600 s; ambient light.
  float frame[4];
  // fract(camY), fract(camZ), scene opacity, the vehicle's lights.
  float camera[4];
  // Surface size in pixels; 0, 0.
  float surface[4];
};
static_assert(sizeof(SeaUniforms) == 48);

// One marine-snow flake in the static buffer: place in a unit tile (x, y), place
// along the travel axis (z), a per-flake seed (w); all 0…1.
struct SnowFlake {
  float x, y, z, w;
};
static_assert(sizeof(SnowFlake) == 16);

// One creature as the creature pipeline reads it (locations 0, 1, 2).
struct CreatureInstance {
  float x, y, size, kind;
  float phase, alpha, rot, facing;
  float r, g, b, unused;
};
static_assert(sizeof(CreatureInstance) == 48);

constexpr uint32_t kSnowCount = 2200;

}  // namespace pg::deepsea
