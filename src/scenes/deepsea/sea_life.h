#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "platform/random/random.h"
#include "scenes/deepsea/creature.h"
#include "scenes/deepsea/creature_kind.h"

namespace pg::deepsea {

// The creatures of the deep-sea scene: who arrives, how each moves, when it goes.
// Everything random comes from the one generator given, so a seeded run repeats.
// The list is ordered oldest first and never holds more than kMaxCreatures after a
// step.
class SeaLife {
 public:
  static constexpr size_t kMaxCreatures = 80;

  // `width` × `height` in points.
  SeaLife(Random& random, double width, double height);

  // Sizes and speeds follow the screen height: 1 on a screen 982 points tall,
  // never below 0.6.
  float scale() const { return scale_; }
  float width() const { return width_; }
  float height() const { return height_; }

  // The first screenful: jellyfish, comb jellies, firefly squid and a siphonophore,
  // plus an oarfish and a submersible just inside the edges with `testShark`;
  // all part-way through their lives.
  void populate(bool testShark);
  // One creature of `kind` (not lanternfish, which come in schools). `anywhere`
  // puts it inside the screen whatever the kind's usual way in.
  void spawn(int kind, bool anywhere);
  // A school of 6 to 14 lanternfish swimming in from one side.
  void school();

  // One step of `dt` seconds at scene time `clock` (already advanced): arrivals,
  // motion, retirement, the cap.
  void update(float dt, double clock);

  int count(int kind) const;
  // Visibility 0…1 before the scene's own fade.
  static float alpha(const Creature& c);

  const std::vector<Creature>& creatures() const { return creatures_; }
  // Tests and pictures put creatures in by hand.
  std::vector<Creature>& creatures() { return creatures_; }

 private:
  float u(float lo, float hi) { return random_.uniformf(lo, hi); }
  bool leftSide() { return ((random_.next() >> 17) & 1) != 0; }
  void add(const Creature& c);
  bool retired(const Creature& c) const;
  // What sets one kind apart; the draws keep their order, so a seed gives the same sea.
  void shapeDrifter(Creature& c, int kind);
  void shapeTraveller(Creature& c, int kind);
  // Sizes are in points on a 982-point screen at distance 1.
  void sized(Creature& c, float lo, float hi) { c.size = u(lo, hi) * scale_ / c.distance; }
  // Enters from a side at a speed drawn from lo...hi.
  void fromEdge(Creature& c, float lo, float hi);
  void band(Creature& c, float lo, float hi) { c.y = u(lo * height_, hi * height_); }

  Random& random_;
  float width_, height_, scale_;
  std::vector<Creature> creatures_;
};

}  // namespace pg::deepsea
