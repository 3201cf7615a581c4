#pragma once
#include <vector>

namespace pg {

// A rectangle in X root-window pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// For each screen, whether `windows` together hide every pixel of it: one
// fullscreen window, a maximized window plus panels, windows tiled side by side.
// Each screen is judged alone; a window reaching over two screens counts on both.
// An empty screen is never covered.
std::vector<bool> coveredScreens(const std::vector<PixelRect>& screens,
                                 const std::vector<PixelRect>& windows);

}  // namespace pg
