/*
 * Draws a meteor as two strokes along one random line, a wide faint one under a narrow bright one.
 * drawMeteor picks the line and its duration; buildMeteor makes a layer for each pass and gives it
 * the group from meteorAnimation. Within a group, the head extends the stroke, the tail later eats
 * it up from the start, and the opacity fades over both.
 */
#include "scenes/stars/meteor.h"

#include <algorithm>
#include <cmath>

#include "platform/layers/frame_rate_range.h"
#include "platform/layers/shape_layer.h"
#include "scenes/stars/sky_math.h"

namespace pg::sky {

MeteorPath drawMeteor(Random& random, Size screen) {
  const double x = random.uniform(0.1, 0.9) * screen.width;
  const double y = random.uniform(0.45, 0.92) * screen.height;
  // The angle is negative because y grows upwards: −90° is straight down, −27° down to the right
  // and −153° down to the left.
  const double angle = random.uniform(-153, -27) * deg;
  // Lengths are 140 to 320 points on a 982-point screen and 84 to 192 at the 0.6 floor.
  const double length = random.uniform(140, 320) * std::max(0.6, screen.height / 982);
  const double duration = random.uniform(0.5, 1);
  return {{x, y}, {x + std::cos(angle) * length, y + std::sin(angle) * length}, duration};
}

AnimationGroup meteorAnimation(const MeteorPass& pass, double duration, double beginTime) {
  BasicAnimation head("strokeEnd");
  head.fromValue = 0.0;
  head.toValue = 1.0;
  head.timingFunction = TimingFunction::easeIn();

  KeyframeAnimation tail("strokeStart");
  tail.values = {0.0, 0.0, 1.0};
  // In a flight of 1 s the wide stroke's tail waits 0.35 s and the narrow one's 0.22 s, so the
  // glow reaches farther back than the core.
  tail.keyTimes = {0, pass.tailKey, 1};
  // The head eases in; a linear tail would overtake it (the core's by a third of
  // the flight) and the stroke would vanish. Easing the tail the same way keeps
  // it behind the head until both reach the end.
  tail.timingFunctions = {TimingFunction::linear(), TimingFunction::easeIn()};

  KeyframeAnimation fade("opacity");
  fade.values = {0.0, 1.0, 1.0, 0.0};
  fade.keyTimes = {0, 0.1, 0.7, 1};

  AnimationGroup g;
  g.add(head);
  g.add(tail);
  g.add(fade);
  g.beginTime = beginTime;
  g.duration = duration;
  g.frameRateRange = fps30;
  return g;
}

std::shared_ptr<Layer> buildMeteor(const MeteorPath& path, Rect bounds, double beginTime) {
  auto container = Layer::make();
  container->setFrame(bounds);
  for (const MeteorPass& pass : kMeteorPasses) {
    auto stroke = ShapeLayer::make();
    stroke->setFrame({0, 0, bounds.width, bounds.height});
    stroke->setPath(Path::polyline({path.start, path.end}));
    stroke->setFillColor({0, 0, 0, 0});
    stroke->setStrokeColor({0.92, 0.95, 1, pass.alpha});
    stroke->setLineWidth(pass.lineWidth);
    stroke->setLineCap(LineCap::round);
    // These resting values apply whenever the animation does not: a stroke of no length at opacity
    // 0.
    stroke->setStrokeStart(0);
    stroke->setStrokeEnd(0);
    stroke->setOpacity(0);
    stroke->addAnimation(meteorAnimation(pass, path.duration, beginTime), "meteor");
    container->addSublayer(std::move(stroke));
  }
  return container;
}

}  // namespace pg::sky
