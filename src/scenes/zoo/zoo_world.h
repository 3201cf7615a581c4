#pragma once
#include <optional>
#include <vector>

#include "platform/random/random.h"
#include "scenes/zoo/animal.h"

namespace pg {

// The zoo's animals and everything they do: the fixed cast, the savanna herds that
// walk in from the sides, kangaroos and bird flocks that come and go, and each
// kind's behaviour. Positions are points of a W × H display, origin lower left;
// every size and speed is scaled by scale() = max(0.6, H / 982).
class ZooWorld {
 public:
  // `random` must outlive the world.
  ZooWorld(float width, float height, Random& random);

  // The fixed cast: lions, panda, penguins, flamingos, monkeys, the red panda, then
  // two giraffes, an elephant and a zebra herd already on the savanna.
  void populate();
  // Adds a giraffe, elephant or zebra behind the fence; off screen it enters from the
  // side it faces away from.
  void spawnBack(ZooKind kind, bool onScreen, std::optional<float> y = {},
                 std::optional<float> x = {}, std::optional<float> facing = {});
  // Adds a zebra herd of 3 to 5 walking one behind the other.
  void herd(bool onScreen);
  // Arrivals, then every animal's behaviour, and removal of those that have left.
  // `clock` is the scene's clock, already advanced by dt.
  void update(float dt, double clock);

  int count(ZooKind kind) const;
  // True with probability rate × dt.
  bool chance(float rate, float dt);

  // Perspective of the savanna: 1 at y = 0.36·H, larger toward the fence.
  float backScale(float y) const { return (y / height_ - 0.36f) / -0.1f * 0.4f + 1; }
  float scale() const { return scale_; }
  float width() const { return width_; }
  float height() const { return height_; }

  const std::vector<Animal>& animals() const { return animals_; }
  // For tests and tools that place animals by hand.
  std::vector<Animal>& animals() { return animals_; }

 private:
  float u(float a, float b) { return random_.uniformf(a, b); }
  float side() { return random_.bit() ? 1.0f : -1.0f; }
  Animal fresh(ZooKind kind);
  void arrivals(float dt);
  // Those answering a Boolean answer false once the animal has left and must go.
  void stroll(Animal& a, float dt, float g, float restMin, float restMax);
  bool hopAlong(Animal& a, float dt);
  bool fly(Animal& a, float dt, float t);
  void swing(Animal& a, float dt);
  void walkBranch(Animal& a, float dt);
  void toggleWalk(Animal& a);
  bool roam(Animal& a, float dt);
  // Beyond `margin` of the edge it is heading to; one still coming in stays.
  bool gone(const Animal& a, float margin) const;

  float width_, height_, scale_;
  Random& random_;
  std::vector<Animal> animals_;
};

}  // namespace pg
