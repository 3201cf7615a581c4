#pragma once
#include <optional>
#include <utility>

namespace pg {

class Environment;

// The width and height in points of the screen the wallpaper would treat as its first (the
// primary one), asked of the window system the session has; none without one.
std::optional<std::pair<double, double>> firstScreenSize(int argc, char** argv,
                                                         const Environment& env);

}  // namespace pg
