/*
 * Keeps the list of creatures and steps it: update() counts the kinds, lets new ones arrive
 * through spawn() or school(), moves the list, drops the retired and trims the oldest. spawn()
 * draws common defaults, then a shape function overrides them for the kind. All draws come from
 * one shared generator, so adding, removing or reordering a draw changes what a seed produces from
 * there on.
 */
#include "scenes/deepsea/sea_life.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log/log.h"

namespace pg::deepsea {
namespace {

struct Rgb {
  float r, g, b;
};
constexpr Rgb kJellyColors[] = {
    {0.55f, 0.75f, 1.0f}, {0.78f, 0.58f, 1.0f}, {0.4f, 0.95f, 0.9f},
    {1.0f, 0.58f, 0.78f}, {1.0f, 0.45f, 0.35f},
};
constexpr Rgb kPale{0.8f, 0.9f, 1.0f};

void paint(Creature& c, Rgb rgb) {
  c.r = rgb.r;
  c.g = rgb.g;
  c.b = rgb.b;
}

}  // namespace

SeaLife::SeaLife(Random& random, double width, double height)
    : random_(random),
      width_(float(width)),
      height_(float(height)),
      scale_(std::max(0.6f, float(height) / 982.0f)) {
  // A bubble burst on a full list overshoots the cap for a moment.
  creatures_.reserve(kMaxCreatures + 32);
}

void SeaLife::add(const Creature& c) {
  creatures_.push_back(c);
}

void SeaLife::populate(bool testShark) {
  for (int i = 0; i < 5; i++) spawn(jellyfish, true);
  for (int i = 0; i < 3; i++) spawn(combJelly, true);
  for (int i = 0; i < 3; i++) spawn(fireflySquid, true);
  spawn(siphonophore, true);
  if (testShark) {
    // Just inside their edges, so both are on the first picture.
    for (int kind : {oarfish, submersible}) {
      spawn(kind, false);
      Creature& c = creatures_.back();
      // fromEdge() left the centre 1.1 sizes outside; moving 1.4 sizes inward puts it 0.3 sizes
      // inside. On the left facing is -1, so x goes from -1.1 to +0.3 sizes.
      c.x -= 1.4f * c.facing * c.size;
    }
  }
  // An age of at least 3 s skips the fade-in of alpha(), and the shortest life drawn above is 40
  // s, so none is near its end.
  for (Creature& c : creatures_) c.age = u(3, 20);
}

// Needs size and distance already set, so sized() has to come first. Velocity is opposite in sign
// to facing: from the left, speed 12 at distance 0.5 and scale 1 gives vx = +24.
void SeaLife::fromEdge(Creature& c, float lo, float hi) {
  const float speed = u(lo, hi);
  if (leftSide()) {
    c.x = -1.1f * c.size;
    c.facing = -1;
  } else {
    c.x = width_ + 1.1f * c.size;
    c.facing = 1;
  }
  c.vx = -c.facing * speed * scale_ / c.distance;
}

void SeaLife::shapeDrifter(Creature& c, int kind) {
  switch (kind) {
    case jellyfish:
      sized(c, 20, 42);
      c.rot = u(-0.25f, 0.25f);
      paint(c, kJellyColors[random_.below(5)]);
      break;
    case combJelly:
      sized(c, 14, 26);
      c.rot = u(-0.6f, 0.6f);
      c.spin = u(-0.04f, 0.04f);
      break;
    case planktonCloud:
      sized(c, 30, 70);
      // Short because alpha() decays exponentially for this kind: at 4 s it is down to about 0.01.
      c.life = u(2.5f, 4.0f);
      paint(c, {0.35f, 0.75f, 1.0f});
      break;
    case siphonophore:
      sized(c, 120, 200);
      c.vx = u(-5, 5) * scale_;
      c.rot = u(-0.4f, 0.4f);
      paint(c, {0.45f, 0.9f, 0.85f});
      break;
    case bubble:
      c.distance = 1;
      c.size = u(2, 6) * scale_;
      c.life = 60;
      c.vx = 0;
      c.vy = u(50, 110) * scale_;
      // Starts below the screen; the upward vy is what keeps retired() from removing it there.
      c.y = -10;
      c.x = 0.5f * width_ + u(-0.3f, 0.3f) * width_;
      break;
    case fireflySquid:
      sized(c, 26, 42);
      c.rot = u(-1.2f, 1.2f);
      paint(c, {0.3f, 0.65f, 1.0f});
      break;
    default:
      break;
  }
}

void SeaLife::shapeTraveller(Creature& c, int kind) {
  switch (kind) {
    case anglerfish:
      sized(c, 40, 65);
      c.life = 400;
      fromEdge(c, 6, 12);
      paint(c, {0.55f, 0.95f, 1.0f});
      break;
    case deepSeaShark:
      // Replaces the distance drawn in spawn(), and must precede sized() and fromEdge(), which
      // both divide by it.
      c.distance = u(0.45f, 1.0f);
      sized(c, 170, 300);
      c.life = 400;
      fromEdge(c, 14, 24);
      band(c, 0.3f, 0.7f);
      break;
    case whaleShark:
      c.distance = u(0.6f, 1.0f);
      sized(c, 380, 560);
      c.life = 400;
      fromEdge(c, 9, 15);
      band(c, 0.35f, 0.65f);
      break;
    case spermWhale:
      c.distance = u(0.7f, 1.0f);
      sized(c, 520, 760);
      c.life = 400;
      fromEdge(c, 8, 13);
      band(c, 0.35f, 0.65f);
      break;
    case oarfish: {
      c.distance = u(0.6f, 1.0f);
      sized(c, 380, 560);
      c.life = 400;
      fromEdge(c, 14, 22);
      const float tilt = u(-0.3f, 0.3f);
      // Makes the path slope match the body's tilt, so it swims along its own length in either
      // direction. It reads vx, hence after fromEdge(): vx 20 and tilt 0.3 give vy of about 6.2.
      c.vy = c.vx * std::tan(tilt);
      c.rot = tilt;
      band(c, 0.25f, 0.75f);
      break;
    }
    case submersible:
      c.distance = u(0.5f, 1.0f);
      sized(c, 220, 330);
      c.life = 400;
      fromEdge(c, 16, 26);
      band(c, 0.3f, 0.7f);
      break;
    default:
      break;
  }
}

void SeaLife::spawn(int kind, bool anywhere) {
  if (kind == lanternfish) return school();
  if (kind < 0 || kind >= kKindCount) {
    log("deep sea: no creature kind " + std::to_string(kind) + "; nothing spawned");
    return;
  }
  Creature c;
  c.kind = float(kind);
  c.distance = u(0.35f, 1.0f);
  c.x = u(0.05f * width_, 0.95f * width_);
  c.y = u(0.1f * height_, 0.9f * height_);
  c.vx = u(-4, 4) * scale_;
  c.phase = u(0, 1);
  c.life = u(40, 90);
  paint(c, kPale);

  const bool travels = kind == anglerfish || kind == deepSeaShark || kind == whaleShark ||
                       kind == spermWhale || kind == oarfish || kind == submersible;
  if (travels) {
    shapeTraveller(c, kind);
  } else {
    shapeDrifter(c, kind);
  }
  // Replaces only x, after shaping; the height and velocity the kind chose stay.
  if (anywhere) c.x = u(0.1f * width_, 0.9f * width_);
  c.age = 0;
  add(c);
}

// Members share distance, side and base speed, so they stay together; each varies its speed by up
// to 10 percent. The cap is checked before the call, so 23 lanternfish can still become 37.
void SeaLife::school() {
  const float distance = u(0.4f, 1.0f);
  const bool left = leftSide();
  const float yc = u(0.2f * height_, 0.8f * height_);
  const float speed = u(25, 45);
  const int n = 6 + int(random_.below(9));
  const float facing = left ? -1.0f : 1.0f;
  const float vs = -facing * speed * scale_ / distance;
  for (int i = 0; i < n; i++) {
    const float dy = u(-80, 80);
    const float m = u(0.9f, 1.1f);
    const float drift = u(-3, 3);
    const float size = u(10, 15);
    const float phase = u(0, 1);
    const float stagger = u(0, 160);
    Creature c;
    c.kind = float(lanternfish);
    c.distance = distance;
    c.size = size * scale_ / distance;
    // Stagger strings the school out behind the edge. At scale 1, a fish of size 10 with stagger
    // 160 starts at -180, far past the exit limit of -33, and survives because it heads inward.
    c.x = left ? -2 * c.size - stagger * scale_ : width_ + 2 * c.size + stagger * scale_;
    c.y = yc + dy * scale_ / distance;
    c.vx = m * vs;
    c.vy = drift * scale_;
    c.facing = facing;
    c.phase = phase;
    c.life = 400;
    paint(c, {0.35f, 0.72f, 1.0f});
    add(c);
  }
}

int SeaLife::count(int kind) const {
  const float k = float(kind);
  return int(std::count_if(creatures_.begin(), creatures_.end(),
                           [k](const Creature& c) { return c.kind == k; }));
}

bool SeaLife::retired(const Creature& c) const {
  if (c.age > c.life) return true;
  // Beyond an edge and not heading back in. Creatures that are still on their way
  // in (staggered school members, bubbles rising from below) stay.
  const float m = 2.2f * c.size;
  if (c.y - m > height_ && c.vy >= 0) return true;
  if (c.y + m < 0 && c.vy <= 0) return true;
  if (c.x < -1.5f * m && c.vx <= 0) return true;
  if (c.x > width_ + 1.5f * m && c.vx >= 0) return true;
  return false;
}

void SeaLife::update(float dt, double clock) {
  // Counts before this step's arrivals; each kind only changes its own.
  std::array<int, kKindCount> counts{};
  for (const Creature& c : creatures_) {
    const int k = int(c.kind);
    if (k >= 0 && k < kKindCount) counts[size_t(k)]++;
  }
  for (const Arrival& a : kArrivals) {
    // A kind at its cap draws no random number, so the population also affects the later sequence.
    if (counts[size_t(a.kind)] >= a.cap) continue;
    // Chance per step is rate times dt: jellyfish at 0.2 per second and dt 1/30 arrive in about 1
    // step of 150.
    if (a.rate * dt > random_.unit()) spawn(a.kind, false);
  }
  if (kBubbleBurstRate * dt > random_.unit()) {
    const int n = 10 + int(random_.below(9));
    for (int i = 0; i < n; i++) spawn(bubble, false);
  }

  const float t = float(clock);
  // Compacts in place: kept never passes i, so no unread entry is overwritten and the oldest-first
  // order survives, which the trim below relies on.
  size_t kept = 0;
  for (size_t i = 0; i < creatures_.size(); i++) {
    Creature c = creatures_[i];
    c.age += dt;
    c.rot += c.spin * dt;
    c.x += c.vx * dt;
    c.y += c.vy * dt;
    if (c.kind == float(jellyfish)) {
      // Short upward pulses, a steady sink in between.
      c.vy = (std::max(0.0f, std::sin(10 * c.phase + 1.3f * t)) * 9 - 3) * scale_ / c.distance;
    } else if (c.kind == float(fireflySquid)) {
      // Jets along the body axis, sinks between jets.
      const float thrust =
          22 * std::max(0.0f, std::sin(10 * c.phase + 0.9f * t)) * scale_ / c.distance;
      // Rotation 0 points up and a positive one leans toward −x: thrust 22 at 0.5 rad gives vx of
      // about -10.5.
      c.vx = -thrust * std::sin(c.rot);
      c.vy = thrust * std::cos(c.rot) - 2 * scale_;
    }
    if (!retired(c)) creatures_[kept++] = c;
  }
  creatures_.resize(kept);

  if (creatures_.size() > kMaxCreatures)
    creatures_.erase(creatures_.begin(),
                     creatures_.begin() + std::ptrdiff_t(creatures_.size() - kMaxCreatures));
}

float SeaLife::alpha(const Creature& c) {
  if (c.kind == float(planktonCloud))
    return std::min(1.0f, c.age / 0.15f) * std::exp(-1.1f * c.age);
  const float dim =
      c.kind == float(bubble) ? 1.0f : 0.5f + 0.5f * (1 - (c.distance - 0.35f) / 0.65f);
  // Fades in over the first 3 s and out over the last 3 s of life; the clamp holds it at 0 past
  // the end. dim runs from 1 at distance 0.35 to 0.5 at distance 1, so a farthest creature aged 1
  // s shows at about 0.17.
  return std::min(1.0f, c.age / 3) * std::clamp((c.life - c.age) / 3, 0.0f, 1.0f) * dim;
}

}  // namespace pg::deepsea
