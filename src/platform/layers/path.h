#pragma once
#include <initializer_list>
#include <span>
#include <vector>

#include "platform/layers/geometry.h"

namespace pg {

// Straight-line figures (curves are flattened as they are added), in the
// coordinates of the layer that holds them.
struct Path {
  struct Subpath {
    std::vector<Point> points;
    bool closed = false;
    friend bool operator==(const Subpath&, const Subpath&) = default;
  };
  std::vector<Subpath> subpaths;

  static Path polyline(std::span<const Point> points, bool closed = false);
  static Path polyline(std::initializer_list<Point> points, bool closed = false) {
    return polyline(std::span<const Point>(points.begin(), points.size()), closed);
  }

  void moveTo(Point p);
  // Starts a subpath at the origin when there is none.
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  void curveTo(Point control1, Point control2, Point end);
  void closeSubpath();
  void addRect(Rect r);

  bool empty() const;
  // The length of every segment, closing segments included.
  double length() const;
  Rect boundingBox() const;
  friend bool operator==(const Path&, const Path&) = default;
};

}  // namespace pg
