#pragma once

namespace pg::testing {

// A QApplication on Qt's offscreen platform, made once for the process.
void offscreenApp();

}  // namespace pg::testing
