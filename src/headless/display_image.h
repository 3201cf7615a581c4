#pragma once
#include "platform/image/image.h"

namespace pg {

class Compositor;
class Display;
namespace gpu {
class Device;
}

// The display's content as the compositor (made with `device`) draws it at the
// display's scale, straight (not premultiplied) RGBA; empty when the GPU is not
// available.
Image drawDisplay(gpu::Device& device, Display& display, Compositor& compositor, double now);

// The plain desktop picture a screen shows while no wallpaper window is on it.
Image desktopPicture(int widthPx, int heightPx);

}  // namespace pg
