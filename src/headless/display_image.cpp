/*
 * Draws a display into an off-screen GPU target and reads the pixels back, and paints a plain
 * gradient on the CPU for a desktop with no wallpaper.
 */
#include "headless/display_image.h"

#include <cmath>

#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/log/log.h"
#include "scenes/display.h"

namespace pg {

Image drawDisplay(gpu::Device& device, Display& display, Compositor& compositor, double now) {
  const Rect b = display.bounds();
  // Rounded down to whole pixels: 100.5 points at scale 1.5 make 150, not 151.
  const int w = int(std::floor(b.width * display.scale()));
  const int h = int(std::floor(b.height * display.scale()));
  if (w <= 0 || h <= 0) return {};
  if (!device.makeCurrent() || !compositor.ok()) return {};
  gpu::RenderTarget target(device, w, h);
  if (!target.ok()) {
    log("headless: cannot make a " + std::to_string(w) + "×" + std::to_string(h) +
        " render target");
    return {};
  }
  compositor.draw(*display.content(), display.scale(), target, now);
  return unpremultiplied(target.readPixels());
}

Image desktopPicture(int widthPx, int heightPx) {
  Image image = Image::blank(widthPx, heightPx);
  // A quiet grey-blue, a little lighter at the top, so it is plainly not a scene.
  for (int y = 0; y < image.height; ++y) {
    // Runs from 0 in the first row to 1 in the last, taking red from 96 to 72. A one-row image
    // stays at 0, which avoids dividing by zero.
    const double t = image.height > 1 ? double(y) / (image.height - 1) : 0;
    const auto r = uint8_t(std::lround(96 - 24 * t)), g = uint8_t(std::lround(106 - 24 * t)),
               bl = uint8_t(std::lround(122 - 22 * t));
    for (int x = 0; x < image.width; ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = r;
      p[1] = g;
      p[2] = bl;
      p[3] = 255;
    }
  }
  return image;
}

}  // namespace pg
