#include "desktop/x11/panel_struts.h"

#include <algorithm>

namespace pg {
namespace {

// How far a band `width` wide from the root's edge reaches past the monitor's own
// edge, `gap` pixels from the root's; zero when the ranges do not cross.
double reach(uint32_t width, int gap, uint32_t start, uint32_t end, int from, int length) {
  if (width == 0 || end < start) return 0;
  const bool crosses = int64_t(start) < int64_t(from) + length && int64_t(end) >= from;
  return crosses ? std::max(0.0, double(width) - gap) : 0;
}

}  // namespace

EdgeInsets strutInsets(const PixelRect& m, int rootWidth, int rootHeight,
                       const std::vector<Strut>& struts) {
  EdgeInsets out;
  for (const Strut& s : struts) {
    if (s.size() < 12) continue;
    const int rightGap = rootWidth - (m.x + m.width), bottomGap = rootHeight - (m.y + m.height);
    out.left = std::max(out.left, reach(s[0], m.x, s[4], s[5], m.y, m.height));
    out.right = std::max(out.right, reach(s[1], rightGap, s[6], s[7], m.y, m.height));
    out.top = std::max(out.top, reach(s[2], m.y, s[8], s[9], m.x, m.width));
    out.bottom = std::max(out.bottom, reach(s[3], bottomGap, s[10], s[11], m.x, m.width));
  }
  // A strut wider than the monitor (a bad panel) leaves nothing; Display drops it.
  out.left = std::min<double>(out.left, m.width);
  out.right = std::min<double>(out.right, m.width);
  out.top = std::min<double>(out.top, m.height);
  out.bottom = std::min<double>(out.bottom, m.height);
  return out;
}

}  // namespace pg
