#pragma once
#include <optional>
#include <string>

namespace pg {

class Defaults;

// The stored `frameBudget`: what the wallpaper may spend drawing, in per cent of
// one core (or of the GPU's time). 100 lets every scene draw at its own rate.
namespace frame_budget {

constexpr int kDefault = 25;
constexpr int kMin = 5;
constexpr int kMax = 100;

// The stored value, or the default when there is none or it is out of range
// (logged once per bad value).
int stored(const Defaults& defaults);
// A value from the command line: whole per cent within range, else none.
std::optional<int> parse(const std::string& text);
// The share of a core the desktop holds the frames to: 0 (no limit) for 100, and
// half of it while the system saves power.
double coreShare(int percent, bool powerSaver);

}  // namespace frame_budget
}  // namespace pg
