#pragma once
#include "platform/image/image.h"

namespace pg {

class Compositor;
class Display;

// The display's content as the compositor draws it at the display's scale, straight
// (not premultiplied) RGBA; empty when the GPU is not available.
Image drawDisplay(Display& display, Compositor& compositor, double now);

// The plain desktop picture a screen shows while no wallpaper window is on it.
Image desktopPicture(int widthPx, int heightPx);

}  // namespace pg
