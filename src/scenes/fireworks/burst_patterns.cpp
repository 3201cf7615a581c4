/*
 * Turns a pattern into stars thrown from one point: sphere() or a row of angles gives the
 * velocities, a Star record adds life, drag, gravity, width, tail and colours, and star() passes
 * it on with the maker's scale and random source. Velocities are multiplied by the scale here; the
 * other star values go out unscaled beside it. All draws come from one random source in code
 * order, so adding or moving one changes everything drawn after it.
 */
#include "scenes/fireworks/burst_patterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scenes/fireworks/palette.h"
#include "scenes/fireworks/shell_effects.h"
#include "scenes/fireworks/star_trail.h"

namespace pg::fireworks {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Both ends are included: 7 to 10 asks for one of four values and adds it to 7. `lo` must not
// exceed `hi`.
int between(Random& random, int lo, int hi) {
  return lo + static_cast<int>(random.below(hi - lo + 1));
}

// A braced list cannot deduce the array template's size, so it needs this overload; the palette
// arrays take the one below.
std::vector<Color> listOf(std::initializer_list<Color> colors) {
  return std::vector<Color>(colors);
}

template <size_t N>
std::vector<Color> listOf(const std::array<Color, N>& colors) {
  return std::vector<Color>(colors.begin(), colors.end());
}

}  // namespace

Pattern patternFor(int k) {
  // The limits are inclusive running totals: 25 is still kiku, 26 is botan, and 88 to 99 fall
  // through to the last line. A new share has to shift every limit after it.
  if (k <= 25) return Pattern::kiku;
  if (k <= 45) return Pattern::botan;
  if (k <= 61) return Pattern::willow;
  if (k <= 75) return Pattern::palm;
  if (k <= 87) return Pattern::senrin;
  return Pattern::kikuCore;
}

std::string_view patternName(Pattern p) {
  switch (p) {
    case Pattern::kiku:
      return "kiku";
    case Pattern::botan:
      return "botan";
    case Pattern::willow:
      return "willow";
    case Pattern::palm:
      return "palm";
    case Pattern::senrin:
      return "senrin";
    case Pattern::kikuCore:
      return "kiku with core";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// A uniform z with a uniform angle spreads points evenly over a sphere; dropping z gives the view
// from the front. The square root is what remains of the speed across the view: z = 0 keeps all of
// it, z = 0.6 keeps 0.8. So about 60 % of the stars fly faster than 0.8 of the full speed, which
// draws the burst's bright rim.
std::vector<Velocity> BurstMaker::sphere(int n, double speed, double jitter) {
  std::vector<Velocity> out;
  // A negative n would turn into a huge size_t, so it counts as 0 here, and the loop below then
  // adds nothing.
  out.reserve(static_cast<size_t>(std::max(n, 0)));
  const double v = speed * scale_;
  for (int i = 0; i < n; i++) {
    const double z = random_.uniform(-1, 1);
    const double theta = random_.uniform(0, kTau);
    // Varies the shell's radius a little: the default jitter of 0.06 gives factors from 0.94 to
    // 1.06.
    const double m = random_.uniform(1 - jitter, 1 + jitter);
    const double r = v * m * std::sqrt(std::max(0.0, 1 - z * z));
    out.push_back({r * std::cos(theta), r * std::sin(theta)});
  }
  return out;
}

// Only cometFan() uses the returned point; the other patterns drop it.
Point BurstMaker::star(Layer& layer, Point at, double begin, const Star& star) {
  return addStar(layer, at, begin, star, scale_, random_);
}

void BurstMaker::burst(Pattern p, Layer& layer, Point at, double begin) {
  switch (p) {
    case Pattern::kiku:
      return kiku(layer, at, begin, false);
    case Pattern::botan:
      return botan(layer, at, begin);
    case Pattern::willow:
      return willow(layer, at, begin);
    case Pattern::palm:
      return palm(layer, at, begin);
    case Pattern::senrin:
      return senrin(layer, at, begin);
    case Pattern::kikuCore:
      return kiku(layer, at, begin, true);
  }
}

void BurstMaker::kiku(Layer& layer, Point at, double begin, bool core) {
  const Color c1 = color(random_);
  // The second colour differs in 4 of 9 bursts: half the time it is drawn anew, and one draw in
  // nine repeats c1.
  const Color c2 = random_.bit() ? c1 : color(random_);
  for (const Velocity& v : sphere(105, 330)) {
    Star s{.v = v,
           .life = random_.uniform(2.2, 2.7),
           .drag = 1.7,
           .gravity = 42,
           .width = 1.7,
           .tail = 0.32,
           .colors = listOf({kGold, c1, c1, c2}),
           .glitter = false,
           .fadeStart = 0.55};
    star(layer, at, begin, s);
  }
  if (!core) return;
  const Color c3 = color(random_);
  // At less than half the outer speed the core stays inside the first sphere, and it ends 1.95 s
  // after the burst, before the first outer star at 2.2 s.
  for (const Velocity& v : sphere(40, 150)) {
    Star s{.v = v,
           .life = 1.9,
           .drag = 1.8,
           .gravity = 32,
           .width = 1.6,
           .tail = 0.2,
           .colors = listOf({c3, c3}),
           .glitter = false,
           .fadeStart = 0.55};
    star(layer, at, begin + 0.05, s);
  }
}

void BurstMaker::botan(Layer& layer, Point at, double begin) {
  // The draws are independent and may repeat, so a burst shows three different colours in about 69
  // % of cases, otherwise two or one.
  const Color choice[3] = {color(random_), color(random_), color(random_)};
  for (const Velocity& v : sphere(120, 300)) {
    const Color c = choice[random_.below(3)];
    // Initialisers run in the order written, so each star draws its life before its glitter.
    Star s{.v = v,
           .life = random_.uniform(1.9, 2.4),
           .drag = 2,
           .gravity = 36,
           .width = 2,
           .tail = 0.1,
           .colors = listOf({c, c}),
           .glitter = random_.unit() < 0.6,
           .fadeStart = 0.5};
    star(layer, at, begin, s);
  }
}

// The 4.4 s upper limit is the longest life of all the patterns. FireworksScene::shell() allows 5
// s after the burst, so a longer life here needs more time there.
void BurstMaker::willow(Layer& layer, Point at, double begin) {
  for (const Velocity& v : sphere(90, 240)) {
    Star s{.v = v,
           .life = random_.uniform(3.6, 4.4),
           .drag = 1.25,
           .gravity = 70,
           .width = 1.2,
           .tail = 3.2,
           .colors = listOf(kWillowColors),
           .glitter = true,
           .fadeStart = 0.62};
    star(layer, at, begin, s);
  }
}

void BurstMaker::palm(Layer& layer, Point at, double begin) {
  const int n = between(random_, 7, 10);
  for (int i = 0; i < n; i++) {
    // Ten arms stand 0.63 rad apart, and the jitter can bring two neighbours at most 0.3 closer,
    // so arms never cross or swap places.
    const double angle = kTau * i / n + random_.uniform(-0.15, 0.15);
    // The arms bypass sphere(), so the scale has to be applied here, and no arm is shortened by
    // perspective.
    const double speed = 280 * scale_ * random_.uniform(0.9, 1.1);
    Star s{.v = {speed * std::cos(angle), speed * std::sin(angle)},
           .life = 2.6,
           .drag = 1.3,
           .gravity = 60,
           .width = 3.2,
           .tail = 0.9,
           .colors = listOf(kPalmColors),
           .glitter = true,
           .fadeStart = 0.6};
    star(layer, at, begin, s);
  }
  const Color c = color(random_);
  for (const Velocity& v : sphere(40, 120)) {
    Star s{.v = v,
           .life = 1.6,
           .drag = 2,
           .gravity = 30,
           .width = 1.4,
           .tail = 0.12,
           .colors = listOf({c, c}),
           .glitter = true,
           .fadeStart = 0.55};
    star(layer, at, begin + 0.1, s);
  }
}

void BurstMaker::senrin(Layer& layer, Point at, double begin) {
  for (const Velocity& v : sphere(40, 150)) {
    Star s{.v = v,
           .life = 0.9,
           .drag = 2.2,
           .gravity = 25,
           .width = 1.3,
           .tail = 0.25,
           .colors = listOf({kGold, kGold}),
           .glitter = false,
           .fadeStart = 0.55};
    star(layer, at, begin, s);
  }
  const int pops = between(random_, 8, 12);
  for (int p = 0; p < pops; p++) {
    const double theta = random_.uniform(0, kTau);
    const double distance = random_.uniform(70, 170) * scale_;
    const Color c = color(random_);
    // The gold core lives 0.9 s, so most pops open while it is still fading and a few just after.
    const double t = begin + random_.uniform(0.5, 0.95);
    const Point q{at.x + distance * std::cos(theta), at.y + distance * std::sin(theta)};
    // The flash and its 20 stars share place and time, so they read as one small shell. With 8 to
    // 12 pops the pattern comes to 200 to 280 stars.
    flash(layer, q, t, scale_);
    for (const Velocity& v : sphere(20, 110)) {
      Star s{.v = v,
             .life = 1.3,
             .drag = 2,
             .gravity = 28,
             .width = 1.5,
             .tail = 0.14,
             .colors = listOf({c, c}),
             .glitter = true,
             .fadeStart = 0.5};
      star(layer, q, t, s);
    }
  }
}

void BurstMaker::cometFan(Layer& layer, Size screen, double groundY, double begin) {
  const Point from{random_.uniform(0.2, 0.8) * screen.width, groundY};
  const int n = between(random_, 5, 9);
  const Color c = random_.bit() ? color(random_) : kGold;
  const double spread = random_.uniform(0.35, 0.6);
  const bool staggered = random_.bit();
  // The part along each axis of a diagonal velocity whose length is 130 × scale, about 92 × scale.
  const double d = std::sqrt(0.5) * 130 * scale_;
  for (int i = 0; i < n; i++) {
    // Spreads the comets evenly over -1 to 1: five of them get -1, -0.5, 0, 0.5 and 1. A single
    // comet would divide by zero and goes straight up instead.
    const double f = n > 1 ? double(i) / (n - 1) * 2 - 1 : 0;
    // The scale cancels out unless the cap of 1.2 applies, so the speed follows the screen's
    // height. At scale 1, a height of 982 gives 560 to 640, and a height of 1400 is capped at 672
    // to 768.
    const double speed =
        random_.uniform(560, 640) * scale_ * std::min(1.2, screen.height / 982 / scale_);
    // Measured from straight up, with y upwards: f = -1 leans right and f = 1 leans left, so a
    // staggered fan opens from right to left.
    const double angle = std::numbers::pi / 2 + f * spread;
    const double t = begin + (staggered ? 0.12 * i : 0);
    Star comet{.v = {speed * std::cos(angle), speed * std::sin(angle)},
               .life = 2,
               .drag = 0.9,
               .gravity = 140,
               .width = 2.6,
               .tail = 0.7,
               .colors = listOf({{1, 0.95, 0.8, 1}, c, c}),
               .glitter = false,
               .fadeStart = 0.75};
    const Point end = star(layer, from, t, comet);
    // About half the comets end without a crossette.
    if (!random_.bit()) continue;
    for (Velocity v : {Velocity{d, d}, Velocity{-d, d}, Velocity{d, -d}, Velocity{-d, -d}}) {
      Star s{.v = v,
             .life = 1.2,
             .drag = 1.4,
             .gravity = 50,
             .width = 1.8,
             .tail = 0.35,
             .colors = listOf({c, c}),
             .glitter = true,
             .fadeStart = 0.5};
      // Starts 0.15 s before the comet's 2 s are over, so the four arms appear while its last
      // light is still there.
      star(layer, end, t + 1.85, s);
    }
  }
}

}  // namespace pg::fireworks
