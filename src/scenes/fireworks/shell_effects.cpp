/*
 * Adds the two effects that accompany a shell, the rising streak and the glow, each as one layer
 * with its whole animation set up in advance. Both layers rest at opacity 0, so they show only
 * while their animation runs; nothing here removes them, so they go with the container they are
 * put in.
 */
#include "scenes/fireworks/shell_effects.h"

#include <cmath>
#include <vector>

#include "platform/layers/animation.h"
#include "platform/layers/gradient_layer.h"
#include "platform/layers/shape_layer.h"
#include "scenes/fireworks/star.h"

namespace pg::fireworks {

void lift(Layer& layer, Point to, double duration, double begin, double groundY, double s,
          Random& random) {
  const double x0 = to.x + random.uniform(-20, 20) * s;
  std::vector<Point> points{{x0, groundY}};
  for (int i = 1; i <= 8; i++) {
    const double u = i / 8.0;
    // Sideways the path is even, give or take 1.5 points; upwards it slows: at half the steps it
    // has done 1 - 0.5^1.6, about 67 % of the climb. The last point is at exactly the height of
    // `to`.
    points.push_back({x0 + (to.x - x0) * u + random.uniform(-1.5, 1.5),
                      groundY + (to.y - groundY) * (1 - std::pow(1 - u, 1.6))});
  }
  auto streak = ShapeLayer::make();
  // Covers the container's bounds, so the path can use the container's coordinates.
  streak->setFrame(layer.bounds());
  streak->setPath(Path::polyline(points));
  streak->setFillColor({0, 0, 0, 0});
  streak->setLineWidth(0.9);
  streak->setLineCap(LineCap::round);
  streak->setStrokeColor({1, 0.75, 0.45, random.bit() ? 0.22 : 0.12});
  // The resting values before and after the animation: nothing stroked, nothing visible.
  streak->setStrokeEnd(0);
  streak->setOpacity(0);

  BasicAnimation head("strokeEnd");
  head.fromValue = 0.0;
  head.toValue = 1.0;
  head.timingFunction = TimingFunction::easeOut();
  KeyframeAnimation tail("strokeStart");
  tail.values = {0.0, 0.0, 0.75};
  tail.keyTimes = {0, 0.3, 1};
  KeyframeAnimation fade("opacity");
  fade.values = {0.0, 1.0, 1.0, 0.0};
  fade.keyTimes = {0, 0.1, 0.8, 1};
  AnimationGroup group;
  group.add(std::move(head));
  group.add(std::move(tail));
  group.add(std::move(fade));
  // The three parts set no times of their own; begin and duration come from the group, and their
  // key times are fractions of it.
  group.beginTime = begin;
  group.duration = duration;
  group.frameRateRange = fps24;
  streak->addAnimation(std::make_shared<const AnimationGroup>(std::move(group)), "lift");
  layer.addSublayer(std::move(streak));
}

void flash(Layer& layer, Point at, double begin, double s) {
  const double side = 140 * s;
  auto glow = GradientLayer::make();
  glow->setType(GradientLayer::Type::radial);
  glow->setFrame({at.x - side / 2, at.y - side / 2, side, side});
  glow->setColors({{1, 0.95, 0.85, 0.12}, {1, 0.85, 0.7, 0}});
  glow->setStartPoint({0.5, 0.5});
  // For a radial gradient this corner sets the radius to half a side, 70 × s, so the disc just
  // touches the frame's edges.
  glow->setEndPoint({1, 1});
  glow->setDrawsAfterEnd(false);
  glow->setOpacity(0);
  KeyframeAnimation fade("opacity");
  fade.values = {0.0, 1.0, 0.0};
  // Full brightness comes after 8 % of 0.35 s, about 0.03 s; the rest is the fade.
  fade.keyTimes = {0, 0.08, 1};
  fade.beginTime = begin;
  fade.duration = 0.35;
  fade.frameRateRange = fps24;
  glow->addAnimation(std::make_shared<const KeyframeAnimation>(std::move(fade)), "flash");
  layer.addSublayer(std::move(glow));
}

}  // namespace pg::fireworks
