#pragma once
#include <array>
#include <optional>
#include <string>

namespace pg {

class Defaults;

// The stored `frameBudget`: what the wallpaper may spend drawing, in per cent of
// one core (or of the GPU's time), from 5 to 100 for every CPU the program may
// use. 100 is "no limit": every scene draws at its own rate (what it has always
// meant, so settings written before keep their meaning); a budget of one core
// is therefore not on offer, 99 and 101 are.
namespace frame_budget {

constexpr int kDefault = 25;
constexpr int kMin = 5;
constexpr int kUnlimited = 100;

// The highest budget for `cpus` usable CPUs (at least one).
int maxPercent(int cpus);
// The stored value, or the default when there is none or it is not a whole per
// cent from kMin; one above the highest for these CPUs counts as the highest
// (each logged once per bad value).
int stored(const Defaults& defaults, int cpus);
// A value from the command line or the control interface: "unlimited", or a
// whole per cent ("40", "40%") within range; else none.
std::optional<int> parse(const std::string& text, int cpus);
// What `budget` prints and the status says: "unlimited" or the per cent.
std::string describe(int percent);
// Why `text` was refused, for the command line.
std::string refusal(const std::string& text, int cpus);
// The share of a core the desktop holds the frames to: 0 (no limit) for
// kUnlimited, and half of it while the system saves power.
double coreShare(int percent, bool powerSaver);

// The menu's few steps, lightest first; the last is no limit.
struct Step {
  int percent;
  const char* ja;
  const char* en;
};
constexpr std::array<Step, 4> kSteps = {{{10, "軽め", "Light"},
                                         {kDefault, "標準", "Balanced"},
                                         {60, "なめらか", "Smooth"},
                                         {kUnlimited, "制限なし", "No Limit"}}};

}  // namespace frame_budget
}  // namespace pg
