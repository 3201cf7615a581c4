/*
 * Simulates the zoo's animals in one flat list. populate places the cast once, and update then
 * runs each step: it adds arrivals, lets the first zebra decide for its herd, moves each animal by
 * the rules of its kind, and erases those that have walked off. The kinds share the fields of
 * Animal but use them differently: timer counts down to the next change of activity, state is a
 * pose value, and gait is an advancing phase. Randomness comes from the one Random passed in, so
 * the order of draws affects everything that follows.
 */
#include "scenes/zoo/zoo_world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pg {
namespace {

// Gives 0 up to a, 1 from b on, and a curve with flat ends between; a and b must differ. For a =
// 0.6, b = 0.9 and v = 0.75, x is 0.5 and so is the result.
float smoothstepF(float a, float b, float v) {
  const float x = std::clamp((v - a) / (b - a), 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

// Moves `v` toward `target` by `fraction` of the way.
void ease(float& v, float target, float fraction) {
  // The cap stops a long step from overshooting: a fraction of 4 * dt with dt = 0.5 would be 2,
  // but lands exactly on the target.
  v += (target - v) * std::min(fraction, 1.0f);
}

}  // namespace

// A display 491 points high would give a scale of 0.5 and is held at 0.6.
ZooWorld::ZooWorld(float width, float height, Random& random)
    : width_(width), height_(height), scale_(std::max(0.6f, height / 982.0f)), random_(random) {
  // Room for the starting cast of 24 to 26 animals and later arrivals; it is a capacity, not a
  // limit.
  animals_.reserve(64);
}

bool ZooWorld::chance(float rate, float dt) {
  return float(random_.unit()) < rate * dt;
}

int ZooWorld::count(ZooKind kind) const {
  return int(std::count_if(animals_.begin(), animals_.end(),
                           [kind](const Animal& a) { return a.kind == kind; }));
}

Animal ZooWorld::fresh(ZooKind kind) {
  Animal a;
  a.kind = kind;
  // The seed shifts the phase of sine-driven motion, so birds in one flock do not bob in unison.
  a.seed = u(0, 1);
  return a;
}

void ZooWorld::spawnBack(ZooKind kind, bool onScreen, std::optional<float> y,
                         std::optional<float> x, std::optional<float> facing) {
  Animal a = fresh(kind);
  a.y = y ? *y : u(0.365f * height_, 0.455f * height_);
  // Farther animals become smaller and slower together. At y = 0.41 * H the factor is 0.8, so at
  // scale 1 a giraffe gets size 73.6 and speed 17.6. The starting values of 70 and 26 serve the
  // zebra.
  const float k = backScale(a.y);
  float size = 70, speed = 26;
  if (kind == ZooKind::giraffe) size = 92, speed = 22;
  if (kind == ZooKind::elephant) size = 115, speed = 16;
  a.size = size * scale_ * k;
  a.speed = speed * scale_ * k;
  a.facing = facing ? *facing : side();
  // A given x wins over onScreen. Otherwise an animal entering starts 1.2 sizes outside the edge
  // behind it, so it walks into view.
  if (x)
    a.x = *x;
  else if (onScreen)
    a.x = u(0.1f * width_, 0.9f * width_);
  else
    a.x = a.facing > 0 ? -1.2f * a.size : width_ + 1.2f * a.size;
  a.moving = true;
  a.timer = u(6, 20);
  animals_.push_back(a);
}

void ZooWorld::herd(bool onScreen) {
  const float y0 = u(0.37f * height_, 0.44f * height_);
  const bool bit = random_.bit();
  // A set bit means the herd comes from the right and heads left; on screen it decides only the
  // direction.
  const float x0 = onScreen ? u(0.3f * width_, 0.7f * width_)
                   : bit    ? width_ + 60 * scale_
                            : -60 * scale_;
  const float facing = bit ? -1.0f : 1.0f;
  const int n = 3 + int(random_.below(3));
  for (int i = 0; i < n; i++) {
    const float y = y0 + u(-0.012f, 0.012f) * height_;
    // Each zebra stands 85 scaled points behind the one before, against the walking direction.
    // With facing -1, scale 1 and x0 = W + 60, the third is at W + 230, give or take 20. The first
    // one added leads, as update picks the first zebra in the list.
    const float x = x0 - 85 * scale_ * float(i) * facing + u(-20, 20) * scale_;
    spawnBack(ZooKind::zebra, false, y, x, facing);
  }
}

void ZooWorld::populate() {
  // Anchors across the display are fractions of W, while offsets around them are fractions of H,
  // so a group keeps its proportions on a wider display.
  const float W = width_, H = height_, s = scale_;
  // The fixed seeds replace the random one and set the lions' phases: at clock 0, sin(7 * 0.2) is
  // about 0.99 and gives state 1, while sin(7 * 0.8) is negative and gives 0.
  auto lion = [&](float x, float y, float size, float seed) {
    Animal a = fresh(ZooKind::lion);
    a.x = x, a.y = y, a.size = size * s, a.seed = seed;
    animals_.push_back(a);
  };
  lion(0.32f * W + 0.03f * H, 0.19f * H, 95, 0.2f);  // the maned male, on the rock
  lion(0.32f * W - 0.06f * H, 0.1f * H, 82, 0.8f);

  Animal panda = fresh(ZooKind::panda);
  panda.x = 0.13f * W, panda.y = 0.05f * H, panda.size = 80 * s;
  animals_.push_back(panda);

  const float px = 0.78f * W;
  for (int i = 0; i < 6; i++) {
    Animal a = fresh(ZooKind::penguin);
    a.x = u(px - 0.38f * H, px - 0.22f * H);
    a.y = u(0.03f * H, 0.2f * H);
    a.size = 44 * s, a.speed = 22 * s, a.facing = side(), a.timer = u(0, 6);
    // stroll picks its targets inside this box. The starting spot lies inside it too, so the
    // straight walks between them never leave it.
    a.home = {px - 0.42f * H, px - 0.2f * H, 0.03f * H, 0.22f * H};
    animals_.push_back(a);
  }
  for (int i = 0; i < 4; i++) {
    Animal a = fresh(ZooKind::flamingo);
    a.x = u(px - 0.14f * H, px + 0.14f * H);
    a.y = u(0.09f * H, 0.14f * H);
    a.size = 58 * s, a.speed = 14 * s, a.facing = side(), a.timer = u(5, 20);
    a.home = {px - 0.15f * H, px + 0.15f * H, 0.085f * H, 0.15f * H};
    animals_.push_back(a);
  }

  const float tx = 0.62f * W, by = 0.582f * H;
  for (float dx : {0.06f, 0.16f}) {
    Animal a = fresh(ZooKind::monkey);
    a.x = tx - dx * H, a.size = 62 * s;
    a.y = by - 1.78f * a.size;  // the raised hand on the branch
    // State 1 is what makes update call swing for this monkey; it must stay above 0.5.
    a.state = 1, a.speed = 40 * s, a.facing = side(), a.timer = u(2, 8);
    a.home = {tx - 0.26f * H, tx - 0.03f * H, by, 0};
    animals_.push_back(a);
  }
  auto seated = [&](float x, float y, float size) {
    Animal a = fresh(ZooKind::monkey);
    a.x = x, a.y = y, a.size = size * s, a.facing = -1, a.timer = 1e9f;
    animals_.push_back(a);
  };
  seated(tx + 0.07f * H, 0.615f * H, 52);
  seated(tx + 0.06f * H, 0.215f * H, 62);

  Animal red = fresh(ZooKind::redPanda);
  red.x = tx - 0.05f * H, red.y = 0.432f * H, red.size = 78 * s, red.speed = 26 * s;
  red.timer = u(2, 5);
  red.home = {tx - 0.17f * H, tx + 0.14f * H, 0.432f * H, 0.432f * H};
  animals_.push_back(red);

  spawnBack(ZooKind::giraffe, true);
  spawnBack(ZooKind::giraffe, true);
  spawnBack(ZooKind::elephant, true);
  herd(true);
}

// Each kind is checked against its own ceiling before the dice are rolled, so a full kind draws no
// random number. A rate of 0.04 per second gives about 0.0013 per 1/30 s step, or one arrival in
// 25 s on average. Zebras and birds come as whole groups, and only once none are left.
void ZooWorld::arrivals(float dt) {
  const float W = width_, H = height_, s = scale_;
  if (count(ZooKind::giraffe) <= 2 && chance(0.04f, dt)) spawnBack(ZooKind::giraffe, false);
  if (count(ZooKind::elephant) < 2 && chance(1.0f / 35, dt)) spawnBack(ZooKind::elephant, false);
  if (count(ZooKind::zebra) == 0 && chance(0.05f, dt)) herd(false);
  if (count(ZooKind::kangaroo) < 2 && chance(1.0f / 30, dt)) {
    Animal a = fresh(ZooKind::kangaroo);
    a.y = u(0.24f * H, 0.28f * H);
    a.size = 62 * s;
    if (random_.bit())
      a.x = W + a.size, a.facing = -1;
    else
      a.x = -a.size, a.facing = 1;
    a.speed = 115 * s, a.moving = true, a.timer = u(2, 5);
    animals_.push_back(a);
  }
  if (count(ZooKind::bird) == 0 && chance(0.04f, dt)) {
    const int n = 3 + int(random_.below(4));
    const bool bit = random_.bit();
    const float x0 = bit ? W + 30 : -30, facing = bit ? -1.0f : 1.0f;
    const float y0 = u(0.66f * H, 0.9f * H);
    for (int i = 0; i < n; i++) {
      Animal a = fresh(ZooKind::bird);
      // j runs 0, -1, 2, -3, so the birds sit alternately below and above the first one, ever
      // farther out: 9 up, 18 down, 27 up at scale 1. Together with the growing distance behind,
      // this forms a V.
      const float j = i % 2 == 0 ? float(i) : -float(i);
      a.x = x0 - 26 * float(i) * facing * s;
      a.y = y0 - 9 * j * s;
      a.facing = facing, a.size = 12 * s, a.speed = 60 * s, a.moving = true;
      a.gait = u(0, 6);
      animals_.push_back(a);
    }
  }
}

bool ZooWorld::gone(const Animal& a, float margin) const {
  return (a.facing < 0 && a.x < -margin) || (a.facing > 0 && a.x > width_ + margin);
}

void ZooWorld::update(float dt, double clock) {
  // Arrivals join before the leader is sought, so a herd entering now has its leader in the same
  // step.
  arrivals(dt);
  const float t = float(clock);

  // The herd follows its leader, the first zebra in the list, so the leader decides
  // before anyone follows it (the list is visited back to front).
  int leader = -1;
  for (size_t i = 0; i < animals_.size(); i++)
    if (animals_[i].kind == ZooKind::zebra) {
      leader = int(i);
      break;
    }
  if (leader >= 0) {
    Animal& a = animals_[size_t(leader)];
    a.timer -= dt;
    if (a.timer <= 0) toggleWalk(a);
  }
  const bool herdWalks = leader >= 0 && animals_[size_t(leader)].moving;

  // Going backwards makes erasing possible inside the loop: only animals already visited shift,
  // and the leader's index stays valid. The test runs before the decrement, so an empty list is
  // skipped.
  for (size_t n = animals_.size(); n-- > 0;) {
    Animal& a = animals_[n];
    bool keep = true;
    // The leader's timer has already been lowered above; doing it again would run it at double
    // speed.
    if (int(n) != leader) a.timer -= dt;
    switch (a.kind) {
      case ZooKind::lion:
        a.state = smoothstepF(0.6f, 0.9f, std::sin(7 * a.seed + 0.13f * t));
        break;
      case ZooKind::panda: {
        // m opens and closes the rocking: it is 0 while sin(0.07 * t) is below -0.3 and 1 above
        // 0.3. At 0 the state rests at 0.5, and at 1 it swings between 0 and 1.
        const float m = std::clamp((std::sin(0.07f * t) + 0.3f) / 0.6f, 0.0f, 1.0f);
        a.state = m * m * (3 - 2 * m) * 0.5f * std::sin(0.9f * t) + 0.5f;
        break;
      }
      case ZooKind::penguin:
        stroll(a, dt, 9, 2, 8);
        ease(a.state, a.moving ? 1.0f : 0.0f, 4 * dt);
        break;
      case ZooKind::flamingo:
        stroll(a, dt, 4, 10, 30);
        a.state = a.moving ? 1.0f : 0.0f;
        break;
      case ZooKind::kangaroo:
        keep = hopAlong(a, dt);
        break;
      case ZooKind::bird:
        keep = fly(a, dt, t);
        break;
      case ZooKind::monkey:
        if (a.state > 0.5f) swing(a, dt);
        break;
      case ZooKind::redPanda:
        walkBranch(a, dt);
        break;
      case ZooKind::giraffe:
      case ZooKind::elephant:
      case ZooKind::zebra:
        // Each toggles and resets its own timer (the leader did above); a follower
        // then walks as the leader does, and takes over with a fresh timer.
        if (int(n) != leader && a.timer <= 0) toggleWalk(a);
        if (a.kind == ZooKind::zebra && int(n) != leader) a.moving = herdWalks;
        keep = roam(a, dt);
        break;
    }
    if (!keep) animals_.erase(animals_.begin() + std::ptrdiff_t(n));
  }
}

void ZooWorld::toggleWalk(Animal& a) {
  a.moving = !a.moving;
  const bool zebra = a.kind == ZooKind::zebra;
  if (a.moving)
    a.timer = zebra ? u(5, 12) : u(8, 25);
  else
    a.timer = zebra ? u(5, 10) : u(4, 12);
}

bool ZooWorld::roam(Animal& a, float dt) {
  float pose = 1;  // standing: a zebra grazes
  if (a.moving) {
    const float g = a.kind == ZooKind::elephant ? 4.5f : 3.6f;
    a.x += a.facing * a.speed * dt;
    // Speed over size cancels both the display scale and the perspective factor, so a giraffe's
    // phase always advances by 22 / 92 * 3.6, about 0.86 per second.
    a.gait += a.speed / a.size * dt * g;
    pose = 0;
  }
  ease(a.state, pose, 1.2f * dt);
  return !gone(a, 1.6f * a.size);
}

// The timer has two meanings here: the rest left while standing, and the time limit while walking.
// A walk ends at whichever comes first, the target or the limit.
void ZooWorld::stroll(Animal& a, float dt, float g, float restMin, float restMax) {
  auto rest = [&] {
    a.moving = false;
    a.timer = u(restMin, restMax);
  };
  if (a.timer <= 0) {
    if (a.moving) {
      rest();
    } else {
      a.target = {u(a.home.xMin, a.home.xMax), u(a.home.yMin, a.home.yMax)};
      a.facing = a.target.x > a.x ? 1.0f : -1.0f;
      a.moving = true;
      a.timer = 30;  // the longest walk
    }
  }
  if (!a.moving) return;
  const float wx = a.target.x - a.x, wy = a.target.y - a.y;
  const float d = std::hypot(wx, wy);
  // Stopping within 3 points also keeps d away from zero in the divisions below. At scale 1 a
  // penguin covers about 0.73 points per tick, so it cannot step across that circle.
  if (d < 3) return rest();
  a.x += a.speed * wx / d * dt;
  a.y += a.speed * wy / d * dt;
  a.gait += a.speed / a.size * dt * g;
}

bool ZooWorld::hopAlong(Animal& a, float dt) {
  if (!a.moving) {
    a.state = 0;
    if (a.timer <= 0) {
      a.moving = true;
      a.timer = u(3, 6);
    }
  } else {
    a.hop += dt;
    const float p = a.hop / 0.55f;  // one hop lasts 0.55 s
    if (p >= 1) {
      a.hop = 0;
      a.state = 0;
      // The timer is read only on landing, so a kangaroo finishes its hop before it rests. At 1/30
      // s steps the landing comes on the 17th tick, when hop reaches 0.567.
      if (a.timer <= 0) {
        a.moving = false;
        a.timer = u(1, 3);
      }
    } else {
      // Rises from 0 to 1 and back over the hop; animalInstance turns it into height, while a.y
      // stays on the ground.
      a.state = std::sin(p * std::numbers::pi_v<float>);
    }
    a.x += a.facing * a.speed * dt;
  }
  return !gone(a, 2 * a.size);
}

bool ZooWorld::fly(Animal& a, float dt, float t) {
  a.x += a.facing * a.speed * dt;
  if (gone(a, 80)) return false;
  a.gait += 9 * dt;
  // Adding up this sine over time makes a bob of about 3.75 scaled points either way.
  a.y += 3 * scale_ * std::sin(6 * a.seed + 0.8f * t) * dt;
  return true;
}

void ZooWorld::swing(Animal& a, float dt) {
  if (a.timer <= 0) {
    if (a.moving) {
      a.moving = false;
      a.timer = u(4, 10);
      a.gait += 1.6f * dt;
    } else {
      a.moving = true;
      a.timer = u(2, 4);
      // Within 4% of the height from either end the monkey is sent inward, instead of being left
      // to pick a direction that is blocked at once.
      const float edge = 0.04f * height_;
      if (a.x < a.home.xMin + edge)
        a.facing = 1;
      else if (a.x > a.home.xMax - edge)
        a.facing = -1;
      else
        a.facing = side();
    }
  } else if (!a.moving) {
    a.gait += 1.6f * dt;
  }
  if (a.moving) {
    // A monkey that reaches the end stays there, still swinging, until its timer runs out.
    a.x = std::clamp(a.x + a.speed * a.facing * dt, a.home.xMin, a.home.xMax);
    a.gait += 4 * dt;
  }
}

void ZooWorld::walkBranch(Animal& a, float dt) {
  if (a.timer <= 0) {
    if (a.moving) {
      a.moving = false;
      a.timer = u(3, 8);
    } else {
      // Sets out toward the middle of the branch, so it has at least half the branch ahead of it.
      a.facing = (a.home.xMin + a.home.xMax) / 2 > a.x ? 1.0f : -1.0f;
      a.moving = true;
      a.timer = u(4, 9);
    }
  }
  if (!a.moving) return;
  const float next = a.x + a.speed * a.facing * dt;
  // A step that would pass an end only turns the animal round; it moves on with the next step.
  if (next < a.home.xMin || next > a.home.xMax) {
    a.facing = -a.facing;
    a.x = std::clamp(a.x, a.home.xMin, a.home.xMax);
  } else {
    a.x = next;
  }
  a.gait += a.speed / a.size * dt * 5;
}

}  // namespace pg
