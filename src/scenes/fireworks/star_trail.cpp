/*
 * Turns one star into one or two stroked layers whose whole flight is handed over as key-frame
 * animations. addStar samples the flight with trajectory, strokes the sampled points as a path,
 * and uses their arc-length fractions to move the head along it. trailEnd delays the same
 * fractions to move the tail, and opacityTrack supplies the fade. Samples are evenly spaced in
 * time, so a sample index converts directly into a key time, and a delay in seconds into a number
 * of samples.
 */
#include "scenes/fireworks/star_trail.h"

#include <algorithm>
#include <cmath>

#include "platform/layers/animation.h"
#include "platform/layers/shape_layer.h"
#include "platform/log/log.h"
#include "scenes/fireworks/palette.h"

namespace pg::fireworks {

namespace {

// Steps, not points: 22 steps give 23 points with key times from 0/22 to 22/22. addStar uses it
// for the path, the key times and the lag, which have to agree.
constexpr int kSamples = 22;

// The two looks of a trail: a faint long one under a bright short one.
struct TrailStyle {
  double widthFactor;
  double alpha;
  bool longTrail;
};
constexpr TrailStyle kFaintLong{0.85, 0.45, true};
constexpr TrailStyle kBrightShort{1.15, 1, false};

Color withAlpha(Color c, double alpha) {
  c.a = alpha;
  return c;
}

// Expects one key time per value. The result is shared and const, so both layers of a star can
// hold the same track.
std::shared_ptr<const KeyframeAnimation> track(const char* keyPath,
                                               const std::vector<double>& values,
                                               const std::vector<double>& keyTimes) {
  KeyframeAnimation a(keyPath);
  a.values.reserve(values.size());
  for (double v : values) a.values.emplace_back(v);
  a.keyTimes = keyTimes;
  return std::make_shared<const KeyframeAnimation>(std::move(a));
}

}  // namespace

Trajectory trajectory(Point from, const Star& star, double s, int samples) {
  samples = std::max(1, samples);
  Trajectory t;
  t.points.reserve(static_cast<size_t>(samples) + 1);
  const double k = star.drag;
  for (int i = 0; i <= samples; i++) {
    const double time = i * star.life / samples;
    // Without drag the velocity does not decay at all.
    const double f = k != 0 ? (1 - std::exp(-k * time)) / k : time;
    // The launch velocity is already scaled, so only gravity takes s. With drag 1.6, f after 1 s
    // is about 0.5, so 100 points per second carries the star 50 points, while gravity 40 at s = 1
    // pulls it down 20.
    t.points.push_back(
        {from.x + star.v.dx * f, from.y + star.v.dy * f - time * time * star.gravity * 0.5 * s});
  }
  std::vector<double> d(t.points.size(), 0.0);
  for (size_t i = 1; i < t.points.size(); i++)
    d[i] =
        d[i - 1] + std::hypot(t.points[i].x - t.points[i - 1].x, t.points[i].y - t.points[i - 1].y);
  // The floor avoids dividing by zero for a star that never moves; its fractions then all stay 0
  // instead of ending at 1.
  t.length = std::max(0.001, d.back());
  for (double& x : d) x /= t.length;
  t.fractions = std::move(d);
  return t;
}

std::vector<double> trailEnd(const std::vector<double>& d, double lag) {
  std::vector<double> e(d.size(), 0.0);
  if (d.size() < 2) return e;
  const size_t last = d.size() - 2;
  for (size_t i = 0; i < d.size(); i++) {
    const double at = double(i) - lag;
    if (at <= 0) continue;
    // With a lag of 0 the final sample would give j + 1 past the end; capping j makes it
    // interpolate with weight 1 to the last fraction. For {0, 0.5, 0.8, 1} and a lag of 1.5,
    // sample 3 reads position 1.5 and gets 0.65.
    const size_t j = std::min(static_cast<size_t>(std::floor(at)), last);
    e[i] = d[j] + (d[j + 1] - d[j]) * (at - double(j));
  }
  return e;
}

OpacityTrack opacityTrack(const Star& star, Random& random) {
  OpacityTrack o;
  if (!star.glitter) {
    o.values = {1, 1, 0.55, 0};
    o.keyTimes = {0, star.fadeStart, 0.85, 1};
    return o;
  }
  o.values = {1, 1};
  o.keyTimes = {0, star.fadeStart};
  // Spreads the flickers evenly: from a fadeStart of 0.55 they are 0.043 apart, and the tenth
  // lands on 0.98, leaving the rest for the drop to 0. Key times rise only while fadeStart is
  // below 0.98.
  for (int c = 1; c <= 10; c++) {
    o.values.push_back(random.bit() ? 1 : 0.15);
    o.keyTimes.push_back(star.fadeStart + c * (0.98 - star.fadeStart) / 10);
  }
  o.values.push_back(0);
  o.keyTimes.push_back(1);
  return o;
}

Point addStar(Layer& layer, Point at, double begin, const Star& star, double s, Random& random) {
  const Trajectory path = trajectory(at, star, s, kSamples);
  std::vector<double> times(path.fractions.size());
  for (size_t i = 0; i < times.size(); i++) times[i] = double(i) / kSamples;
  // Converts seconds to samples: a tail of 0.25 s in a life of 2 s is 2.75 samples.
  const double lag = star.life > 0 ? star.tail / star.life * kSamples : 0;
  const OpacityTrack fade = opacityTrack(star, random);
  // The head and the fade are the same for both layers of a star.
  auto head = track("strokeEnd", path.fractions, times);
  auto opacity = track("opacity", fade.values, fade.keyTimes);
  const Path shape = Path::polyline(path.points);
  if (star.colors.empty()) log("fireworks: a star without colours is drawn in gold");
  const Color first = star.colors.empty() ? kGold : star.colors.front();
  // A list of one colour repeated changes nothing over the life.
  const bool colorChanges = std::any_of(star.colors.begin(), star.colors.end(),
                                        [&](const Color& c) { return c != first; });

  // A tail shorter than 0.2 s gets the bright layer alone.
  const bool twoLayers = star.tail >= 0.2;
  const TrailStyle* styles[2] = {&kFaintLong, &kBrightShort};
  for (size_t n = twoLayers ? 0 : 1; n < 2; n++) {
    const TrailStyle& style = *styles[n];
    auto trail = ShapeLayer::make();
    trail->setFrame(layer.bounds());
    trail->setPath(shape);
    trail->setFillColor({0, 0, 0, 0});
    trail->setLineWidth(style.widthFactor * star.width);
    trail->setLineCap(LineCap::round);
    trail->setStrokeColor(withAlpha(first, style.alpha));
    // This zero and the opacity below are the layer's resting values, which keep the full path
    // from showing before the animation begins and after it ends.
    trail->setStrokeEnd(0);
    trail->setOpacity(0);

    AnimationGroup group;
    group.animations.push_back(head);
    group.animations.push_back(
        track("strokeStart", trailEnd(path.fractions, style.longTrail ? lag : 0.18 * lag), times));
    group.animations.push_back(opacity);
    if (colorChanges) {
      KeyframeAnimation colors("strokeColor");
      // The animated colour replaces the stroke colour, alpha included, so each key needs the
      // style's alpha too.
      for (const Color& c : star.colors) colors.values.emplace_back(withAlpha(c, style.alpha));
      group.add(std::move(colors));
    }
    group.beginTime = begin;
    group.duration = star.life;
    group.frameRateRange = fps24;
    trail->addAnimation(std::make_shared<const AnimationGroup>(std::move(group)), "star");
    layer.addSublayer(std::move(trail));
  }
  return path.points.back();
}

}  // namespace pg::fireworks
