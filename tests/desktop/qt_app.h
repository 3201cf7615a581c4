#pragma once

namespace pg::testing {

// A QApplication on Qt's offscreen platform, made once for the process.
void offscreenApp();

// As a first member, makes sure of the application before the others are built.
struct OffscreenApp {
  OffscreenApp() { offscreenApp(); }
};

}  // namespace pg::testing
