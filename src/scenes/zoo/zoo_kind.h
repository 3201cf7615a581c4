#pragma once
#include <array>

namespace pg {

// The species of the zoo; the raw values reach the animal shader as numbers.
enum class ZooKind : int {
  giraffe = 0,
  elephant = 1,
  zebra = 2,
  lion = 3,
  penguin = 4,
  flamingo = 5,
  panda = 6,
  kangaroo = 7,
  bird = 8,
  monkey = 9,
  redPanda = 10,
};

constexpr int kZooKindCount = 11;

// Half-width and half-height of a kind's drawing quad, in units of its size.
struct ZooAspect {
  float width;
  float height;
};

// Mirrored by the table in zoo_animal_vs.glsl.
constexpr std::array<ZooAspect, kZooKindCount> kZooAspects{{
    {1.0f, 1.6f},
    {1.0f, 0.85f},
    {1.0f, 0.85f},
    {1.0f, 0.55f},
    {0.45f, 0.75f},
    {0.55f, 1.1f},
    {0.65f, 0.75f},
    {0.75f, 0.9f},
    {1.0f, 0.5f},
    {0.6f, 0.9f},
    {0.85f, 0.5f},
}};

constexpr ZooAspect zooAspect(ZooKind kind) {
  return kZooAspects[static_cast<size_t>(kind)];
}

// The savanna animals and the birds are drawn before the fence; everyone else after it.
constexpr bool drawnBehindFence(ZooKind kind) {
  return kind == ZooKind::giraffe || kind == ZooKind::elephant || kind == ZooKind::zebra ||
         kind == ZooKind::bird;
}

}  // namespace pg
