/*
 * Makes an airplane crossing the sky as a small layer that flies along a straight line with its
 * lights on it. drawFlight picks the random path and duration; buildAirplane turns them into a
 * body layer with one sublayer per light and attaches the blink and fly animations. The direction
 * of flight also decides where the strobe sits, so path and lights have to come from the same
 * Flight.
 */
#include "scenes/stars/airplane.h"

#include <limits>

namespace pg::sky {

Flight drawFlight(Random& random, Size screen) {
  Flight f;
  f.rightToLeft = ((random.next() >> 17) & 1) != 0;
  // Twenty points out clears the 12-point body, so it enters and leaves unseen.
  const double left = -20, right = screen.width + 20;
  const double y0 = screen.height * random.uniform(0.3, 0.85);
  const double y1 = y0 + screen.height * random.uniform(-0.12, 0.12);
  f.from = {f.rightToLeft ? right : left, y0};
  f.to = {f.rightToLeft ? left : right, y1};
  f.duration = random.uniform(60, 110);
  return f;
}

std::array<AirplaneLight, 3> airplaneLights(bool rightToLeft) {
  return {{
      {1.8, {6, 3}, {1, 0.95, 0.85, 0.55}, 0, 0, 0},
      {2.6, {6.5, 3}, {1, 0.15, 0.1, 1}, 1.1, 0.12, 0},
      {2.2, {strobeX(rightToLeft), 3}, {1, 1, 1, 1}, 1.5, 0.05, 0.4},
  }};
}

KeyframeAnimation blinkAnimation(const AirplaneLight& light) {
  KeyframeAnimation a("opacity");
  a.values = {0.0, 1.0, 1.0, 0.0, 0.0};
  const double on = light.on / light.period;
  // Key times are fractions of the period and must rise, so `on` has to lie between 0.02 and 0.98.
  // The strobe, 0.05 s of 1.5 s, gives about 0, 0.02, 0.033, 0.053, 1.
  a.keyTimes = {0, 0.02, on, on + 0.02, 1};
  a.duration = light.period;
  a.repeatCount = std::numeric_limits<double>::infinity();
  a.timeOffset = light.offset;
  a.frameRateRange = airplaneRate;
  return a;
}

BasicAnimation flyAnimation(const Flight& flight, double beginTime) {
  BasicAnimation a("position");
  a.fromValue = flight.from;
  a.toValue = flight.to;
  a.beginTime = beginTime;
  a.duration = flight.duration;
  a.fillMode = FillMode::both;
  a.removedOnCompletion = false;
  a.frameRateRange = airplaneRate;
  return a;
}

std::shared_ptr<Layer> buildAirplane(const Flight& flight, double beginTime) {
  auto body = Layer::make();
  body->setBounds({0, 0, airplaneBody.width, airplaneBody.height});
  body->setPosition(flight.to);
  for (const AirplaneLight& l : airplaneLights(flight.rightToLeft)) {
    auto light = Layer::make();
    light->setBounds({0, 0, l.size, l.size});
    light->setPosition(l.centre);
    light->setCornerRadius(l.size / 2);
    light->setBackgroundColor(l.colour);
    // A period of 0 would divide by zero in blinkAnimation; the steady light just keeps its
    // opacity.
    if (l.period > 0) {
      light->setOpacity(0);
      light->addAnimation(blinkAnimation(l), "blink");
    }
    body->addSublayer(std::move(light));
  }
  body->addAnimation(flyAnimation(flight, beginTime), "fly");
  return body;
}

}  // namespace pg::sky
