#pragma once
#include <cstdint>
#include <vector>

#include "platform/layers/geometry.h"
#include "platform/layers/path.h"

namespace pg {

// The stretch of a path between two fractions of its length, as connected runs
// of points. A run is closed when it is a whole closed subpath (then it has a
// join where it meets itself instead of two caps).
struct TrimmedPath {
  struct Run {
    uint32_t first = 0;
    uint32_t count = 0;
    bool closed = false;
  };
  std::vector<Point> points;
  std::vector<Run> runs;
  void clear() {
    points.clear();
    runs.clear();
  }
};

// Arc lengths of a path, measured once, so that trimming it again costs one walk
// over its segments and no allocation once the output has grown to size.
class PathMeasure {
 public:
  void reset(const Path& path);
  double length() const { return total_; }
  // Fractions are clamped to 0..1; start >= end gives nothing.
  void trim(double start, double end, TrimmedPath& out) const;

 private:
  const Path* path_ = nullptr;
  // Length from the path's start to each point, per subpath in order, with the
  // closing point of a closed subpath repeated at its end.
  std::vector<double> lengths_;
  double total_ = 0;
};

}  // namespace pg
