#pragma once
#include <optional>

#include "platform/layers/geometry.h"

namespace pg::sky {

// The fixed observer and view, in degrees.
inline constexpr double latitude = 35.68;
inline constexpr double sinLatitude = 0.5832577051836015;
inline constexpr double cosLatitude = 0.8122871717218972;
inline constexpr double longitude = 139.77;
inline constexpr double viewAzimuth = 180;
inline constexpr double viewAltitude = 30;
inline constexpr double horizontalFOV = 100;
inline constexpr double magLimit = 5.5;
inline constexpr double deg = 0.017453292519943295;
// Sky seconds per real second, and the sky's turn per sky second.
inline constexpr double timeLapse = 60;
inline constexpr double siderealDegPerSecond = 0.004178074622295023;
// The show is built around Orion; each loop runs between these sidereal angles.
inline constexpr double orionRA = 83.8;
inline constexpr double loopFrom = orionRA - 75;
inline constexpr double loopTo = orionRA + 70;
// Projected directions farther than this (dot product with the view) are dropped.
inline constexpr double behindLimit = -0.2;

struct Star {
  double ra = 0;    // degrees
  double dec = 0;   // degrees
  double mag = 0;   // visual magnitude
  double temp = 0;  // kelvin
  friend bool operator==(const Star&, const Star&) = default;
};

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};
inline double dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Horizontal {
  double alt = 0;  // degrees above the horizon
  double az = 0;   // degrees from north through east, (−180, 180]
};

// Where a sky position stands for a local sidereal angle `lst` (degrees).
Horizontal horizontal(double ra, double dec, double lst);
inline Horizontal horizontal(const Star& star, double lst) {
  return horizontal(star.ra, star.dec, lst);
}

// The unit vector of a horizontal direction: x east, y north, z to the zenith.
Vec3 direction(double alt, double az);

// The view of a screen of `size` points, looking south and up 30°.
struct Camera {
  Size size;
  Vec3 forward;
  Vec3 right;        // screen right (west)
  Vec3 up;           // screen up
  double scale = 0;  // points per unit of projected distance

  explicit Camera(Size screen);
  // Stereographic projection about the view centre, in points from the lower
  // left; none when the direction is too far behind the view.
  std::optional<Point> project(double alt, double az) const;
  std::optional<Point> project(const Horizontal& h) const { return project(h.alt, h.az); }
};

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb starColor(double temp);

// Magnitude after the air near the horizon has dimmed the star.
double apparentMagnitude(double mag, double alt);
// Before the shader's clamp at 0 and its fades.
double starAlpha(double apparentMag);
double starRadius(double apparentMag);
// The star shader's quad half-size for radius r and its halo strength; bright
// stars get a larger quad for their halo, and the brightest twinkle.
double quadHalfSize(double mag, double radius);
double haloStrength(double mag);
bool twinkles(double mag);

}  // namespace pg::sky
