/*
 * Cuts the stretch between two length fractions out of a path. reset() records the running length
 * at each point, and trim() walks the subpaths and that table in step. Only a pointer to the path
 * is kept, so the path must outlive its use here and be measured again whenever its points change.
 */
#include "platform/layers/path_trim.h"

#include <algorithm>
#include <cmath>

namespace pg {

namespace {

Point lerp(Point a, Point b, double f) {
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
}

}  // namespace

void PathMeasure::reset(const Path& path) {
  path_ = &path;
  lengths_.clear();
  double d = 0;
  for (const Path::Subpath& s : path.subpaths) {
    for (size_t i = 0; i < s.points.size(); i++) {
      if (i > 0)
        d += std::hypot(s.points[i].x - s.points[i - 1].x, s.points[i].y - s.points[i - 1].y);
      lengths_.push_back(d);
    }
    if (s.closed && s.points.size() > 1) {
      d += std::hypot(s.points.front().x - s.points.back().x,
                      s.points.front().y - s.points.back().y);
      // A closed subpath of n > 1 points takes n + 1 entries. The jump to the next subpath adds no
      // length.
      lengths_.push_back(d);
    }
  }
  total_ = d;
}

void PathMeasure::trim(double start, double end, TrimmedPath& out) const {
  out.clear();
  if (!path_ || !(total_ > 0)) return;
  start = std::clamp(start, 0.0, 1.0);
  end = std::clamp(end, 0.0, 1.0);
  if (!(start < end)) return;
  // For a closed square of side 10, 0.25 to 0.5 gives a = 10 and b = 20: the run holds just the
  // second and third corners.
  const double a = start * total_, b = end * total_;
  const double eps = total_ * 1e-12;
  size_t k = 0;  // index into lengths_
  for (const Path::Subpath& s : path_->subpaths) {
    size_t n = s.points.size();
    bool closing = s.closed && n > 1;
    size_t m = n + (closing ? 1 : 0);  // points including the repeated first one
    if (n == 0) continue;
    double s0 = lengths_[k], s1 = lengths_[k + m - 1];
    auto point = [&](size_t i) { return s.points[i < n ? i : 0]; };
    if (n >= 2 && s1 > a && s0 < b) {
      TrimmedPath::Run run;
      run.first = static_cast<uint32_t>(out.points.size());
      bool open = false;
      for (size_t i = 1; i < m; i++) {
        double d0 = lengths_[k + i - 1], d1 = lengths_[k + i];
        if (d1 <= a || d0 >= b) {
          if (d0 >= b) break;
          continue;
        }
        double len = d1 - d0;
        if (!open) {
          double f = len > 0 ? (std::max(a, d0) - d0) / len : 0;
          out.points.push_back(lerp(point(i - 1), point(i), f));
          open = true;
        }
        double f = len > 0 ? (std::min(b, d1) - d0) / len : 1;
        out.points.push_back(lerp(point(i - 1), point(i), f));
      }
      run.count = static_cast<uint32_t>(out.points.size()) - run.first;
      // The whole outline is wanted, so the repeated first point goes and the run is marked
      // closed; eps absorbs rounding in the lengths.
      if (closing && a <= s0 + eps && b >= s1 - eps && run.count > 2) {
        run.closed = true;
        out.points.pop_back();  // the repeated first point
        run.count--;
      }
      if (run.count >= 2) {
        out.runs.push_back(run);
      } else {
        out.points.resize(run.first);
      }
    }
    // Skipped subpaths must advance k too, or later ones would read the wrong lengths.
    k += m;
  }
}

}  // namespace pg
