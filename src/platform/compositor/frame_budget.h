#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace pg {

// Keeps what the wallpaper's frames cost within a share of the machine. Each
// window reports what its frames cost (CPU seconds, and GPU seconds where the
// driver measures them); when the windows together spend more than the budget
// over the last seconds, the costliest window's frame rate goes down a step of
// the ladder, and it comes back up when the cost measured per frame says the
// step above fits with room to spare, so the rate settles instead of swinging.
// Only the sampling changes: scenes keep their clocks, so motion keeps its speed.
// Main thread only; time is the run loop's.
class FrameBudget {
 public:
  using WindowId = uint64_t;

  // Frame rates a window may be held to, highest first; above the first the
  // scene's own rate applies.
  static constexpr std::array<double, 11> kLadder = {30, 20, 15, 10, 7.5, 5, 3, 2, 1, 0.5, 0.25};
  // How much history a decision weighs (longer at the slowest rates, to hold
  // a few frames), and how long a rate holds before the next change down and up.
  static constexpr double kSpan = 3.0;
  static constexpr double kHoldDown = 1.0;
  static constexpr double kHoldUp = 3.0;
  // A step up needs its predicted cost to fit in this part of the allowance.
  static constexpr double kRoomToRise = 0.75;

  // A share of one core (0.25: a quarter); 0 or less lifts every limit.
  void setBudget(double coreShare);
  double budget() const { return budget_; }

  // A frame of `window` shown at `now`, having cost `cpuSeconds` on the CPU and
  // `gpuSeconds` on the GPU (0 where not measured).
  void frameShown(WindowId window, double now, double cpuSeconds, double gpuSeconds);
  void forget(WindowId window);

  // The shortest time between two frames of the window now (0: no limit).
  double minInterval(WindowId window) const;
  // The rate the window is held to, 0 for its own.
  double rateLimit(WindowId window) const;
  // Frames per second shown and the share of a core spent over the last span.
  double frameRate(WindowId window, double now) const;
  double cost(WindowId window, double now) const;

 private:
  struct Sample {
    double at = 0;
    double cost = 0;  // the larger of CPU and GPU seconds
  };
  struct Pace {
    WindowId id = 0;
    bool used = false;
    int step = -1;  // index into kLadder, -1 for the scene's own rate
    double changedAt = -1e9;
    std::array<Sample, 256> samples{};
    size_t head = 0;   // next slot to write
    size_t count = 0;  // valid samples, newest before head
  };
  static constexpr size_t kMaxWindows = 16;

  Pace* find(WindowId window);
  const Pace* find(WindowId window) const;
  static double span(const Pace& p);
  // Samples of `p` within its span before `now` and after `since`.
  static void sum(const Pace& p, double now, double since, double& cost, size_t& frames,
                  double& first);
  int activeWindows(double now) const;
  void decide(Pace& p, double now);

  double budget_ = 0.25;
  std::array<Pace, kMaxWindows> windows_{};
};

}  // namespace pg
