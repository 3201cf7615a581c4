#pragma once
#include <cstdint>
#include <vector>

#include "desktop/x11/covered_screens.h"
#include "scenes/display.h"

namespace pg {

// One panel's reservation as _NET_WM_STRUT_PARTIAL puts it: left, right, top,
// bottom widths from the root window's edges, then the start and end of each
// along its edge (left_start_y, left_end_y, right_start_y, right_end_y,
// top_start_x, top_end_x, bottom_start_x, bottom_end_x), in root pixels.
using Strut = std::vector<uint32_t>;

// What the struts take from `monitor` (root pixels) on each edge, in pixels: a
// strut counts on the monitors its range crosses and only as far as it reaches in.
EdgeInsets strutInsets(const PixelRect& monitor, int rootWidth, int rootHeight,
                       const std::vector<Strut>& struts);

}  // namespace pg
