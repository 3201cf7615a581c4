/*
 * Turns sky coordinates into screen points and star data into looks. A position goes through
 * horizontal to altitude and azimuth, then through direction to a unit vector, which
 * Camera::project lays out on the screen. The functions after that map temperature and magnitude
 * to colour, opacity and size, and keep no state.
 */
#include "scenes/stars/sky_math.h"

#include <algorithm>
#include <cmath>

namespace pg::sky {

Horizontal horizontal(double ra, double dec, double lst) {
  // The hour angle: 0 when the position crosses the meridian, growing as it moves west. At 0, a
  // declination of 0 stands due south at 90 − 35.68 = 54.32°.
  const double h = (lst - ra) * deg;
  const double d = dec * deg;
  const double sinH = std::sin(h), cosH = std::cos(h);
  const double sinD = std::sin(d), cosD = std::cos(d);
  const double alt = std::asin(sinD * sinLatitude + cosD * cosLatitude * cosH);
  const double az = std::atan2(-sinH * cosD, sinD * cosLatitude - cosD * sinLatitude * cosH);
  return {alt / deg, az / deg};
}

Vec3 direction(double alt, double az) {
  const double a = alt * deg, z = az * deg;
  return {std::sin(z) * std::cos(a), std::cos(z) * std::cos(a), std::sin(a)};
}

Camera::Camera(Size screen) : size(screen) {
  forward = direction(viewAltitude, viewAzimuth);
  // forward × (0, 0, 1), normalised.
  const Vec3 c{forward.y, -forward.x, 0};
  // Never zero, because the view is not straight up or down.
  const double n = std::sqrt(c.x * c.x + c.y * c.y);
  right = {c.x / n, c.y / n, 0};
  up = cross(right, forward);
  // In this projection an angle θ from the centre lands at scale · tan(θ/2), so half the 100°
  // field, 50°, reaches the screen's edge at tan 25°.
  scale = (screen.width / 2) / std::tan(horizontalFOV / 4 * deg);
}

std::optional<Point> Camera::project(double alt, double az) const {
  const Vec3 d = direction(alt, az);
  const double c = dot(d, forward);
  // This also keeps the divisor 1 + c at 0.8 or more.
  if (c < behindLimit) return std::nullopt;
  return Point{size.width / 2 + scale * dot(d, right) / (1 + c),
               size.height / 2 + scale * dot(d, up) / (1 + c)};
}

Rgb starColor(double temp) {
  if (temp < 3800) return {1, 0.78, 0.6};
  if (temp < 5000) return {1, 0.88, 0.74};
  if (temp < 6200) return {1, 0.96, 0.9};
  if (temp < 8000) return {0.97, 0.97, 1};
  if (temp < 12000) return {0.88, 0.92, 1};
  return {0.8, 0.86, 1};
}

double apparentMagnitude(double mag, double alt) {
  // At 30° the light crosses 2 air masses and loses 0.22 magnitudes. The 0.06 floor caps the loss
  // near and below the horizon at about 3.4.
  const double airMass = 1 / std::max(std::sin(std::max(alt, 0.5) * deg), 0.06);
  return mag + 0.22 * (airMass - 1);
}

double starAlpha(double apparentMag) {
  // Full opacity from magnitude 2.75 and brighter; the result turns negative beyond 7.75.
  return std::min(1.0, 0.35 + 0.2 * (6 - apparentMag));
}

double starRadius(double apparentMag) {
  return 0.45 + 0.34 * std::max(0.0, 5.8 - apparentMag);
}

double quadHalfSize(double mag, double radius) {
  // The limits 1.6 and 2.6 recur in haloStrength, and 1.6 in twinkles; change them together, or
  // halos lose the room their quads give them.
  if (mag < 1.6) return 5 * radius;
  if (mag < 2.6) return 4 * radius;
  return radius + 1.2;
}

double haloStrength(double mag) {
  if (mag < 1.6) return 0.45;
  if (mag < 2.6) return 0.18;
  return 0;
}

bool twinkles(double mag) {
  return mag < 1.6;
}

}  // namespace pg::sky
