#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace pg {

// Keeps what the wallpaper's frames cost within a share of the machine. Each
// window reports what its frames cost (CPU seconds, and GPU seconds where the
// driver measures them) and the share of its scene's render scale each was drawn
// at. From that the budget knows what a frame costs at any scale (a fixed part
// and a part that goes with the pixels) and holds each window, within its share
// of the budget at the scene's own frame rate, first to a lower render scale,
// down to the floor its scene declares, and only then to a lower frame rate: the
// ladder's steps down to 5 frames a second, and below them whatever rate the
// budget pays for. When frames get cheaper it moves to what the budget then pays
// for, and where that gives back both it gives the resolution back first and
// the rate after the next hold. Changes wait for a few frames drawn under the last one, and a rise
// needs room to spare, so the choice settles instead of swinging. Only the sampling and the pixels
// change: scenes keep their clocks, so motion keeps its speed. A scene with no rate of its own
// draws when its layers change, seldom as often as it is allowed to: once nothing is left to lower
// but the rate, its rate is paced by what it really spent, not by what frames at that rate would
// cost. Main thread only; time is the run loop's.
class FrameBudget {
 public:
  using WindowId = uint64_t;

  // Frame rates a window may be held to above the continuous range, highest
  // first; above the first the scene's own rate applies.
  static constexpr std::array<double, 6> kLadder = {30, 20, 15, 10, 7.5, 5};
  // The slowest rate it ever holds a window to.
  static constexpr double kSlowest = 0.1;
  // How much history a decision weighs, and how long a choice holds before the
  // next change down and up.
  static constexpr double kSpan = 3.0;
  // What a frame costs is read from a longer stretch: a still scene draws a
  // frame every few seconds, and a CPU clock's ticks are coarse.
  static constexpr double kCostSpan = 30.0;
  static constexpr double kHoldDown = 1.0;
  static constexpr double kHoldUp = 3.0;
  // What a choice aims to spend of the allowance; a rise needs its predicted
  // cost to fit in the smaller part.
  static constexpr double kAim = 0.9;
  static constexpr double kRoomToRise = 0.75;
  // Frames drawn since the last change that a choice needs before it weighs
  // what they cost rather than the cost span's.
  static constexpr size_t kFramesToWeigh = 3;
  // The part of a frame's cost at full scale that does not shrink with the
  // pixels (compositing the window, swapping), as first guessed.
  static constexpr double kFixedShare = 0.15;
  // A rate paced by spend rises at most this much at a time and beyond what the
  // budget pays for at the measured cost of a frame, so a scene that was idle
  // cannot overspend by more than that when it wakes.
  static constexpr double kMostRise = 2.0;
  // The rate a paced window is allowed when it is not held at all.
  static constexpr double kUnheld = 60;
  // How far back a paced window's spend is weighed across changes: a scene that
  // draws in bursts (a strike, a meteor) may spend in them what it saved between.
  static constexpr double kPaceSpan = 10.0;

  // A share of one core (0.25: a quarter); 0 or less lifts every limit.
  void setBudget(double coreShare);
  double budget() const { return budget_; }

  // What the window shows: its scene's own frame rate (0 when it has none: then
  // the ladder's top counts) and the lowest scale share it may be drawn at.
  void setScene(WindowId window, double ownRate, double scaleFloor);
  // A frame of `window` shown at `now`, drawn at `scale` of its scene's render
  // scale, having cost `cpuSeconds` on the CPU and `gpuSeconds` on the GPU (0
  // where not measured).
  void frameShown(WindowId window, double now, double cpuSeconds, double gpuSeconds,
                  double scale = 1);
  void forget(WindowId window);

  // The shortest time between two frames of the window now (0: no limit).
  double minInterval(WindowId window) const;
  // The rate the window is held to, 0 for its own.
  double rateLimit(WindowId window) const;
  // The share of its scene's render scale the window is drawn at (1: its own).
  double renderScale(WindowId window) const;
  // Frames per second shown and the share of a core spent over the last span.
  double frameRate(WindowId window, double now) const;
  double cost(WindowId window, double now) const;

 private:
  struct Sample {
    double at = 0;
    double cost = 0;   // the larger of CPU and GPU seconds
    double scale = 1;  // the share of the render scale it was drawn at
  };
  struct Epoch {
    double since = 0;
    double limit = 0;
  };
  struct Pace {
    WindowId id = 0;
    bool used = false;
    double ownRate = 0;
    double floor = 1;
    double scale = 1;
    double limit = 0;  // 0: the scene's own rate
    double changedAt = -1e9;
    std::array<Sample, 256> samples{};
    size_t head = 0;   // next slot to write
    size_t count = 0;  // valid samples, newest before head
    // The rate limits it was held to lately, from when (kUnheld for none).
    std::array<Epoch, 32> epochs{};
    size_t epochHead = 0;
    size_t epochCount = 0;
  };
  static constexpr size_t kMaxWindows = 16;

  Pace* find(WindowId window);
  const Pace* find(WindowId window) const;
  Pace* findOrAdd(WindowId window, double now);
  static double span(const Pace& p);
  // Samples of `p` within its span (or `within` seconds) before `now` and after `since`.
  static void sum(const Pace& p, double now, double since, double& cost, size_t& frames,
                  double& first, double within = 0);
  // A frame's cost at full scale, from the samples of the cost span drawn after
  // `since`; 0 when none.
  static double fullScaleCost(const Pace& p, double now, double since = -1e18);
  // What a frame costs at `scale`, one that costs `full` at full scale.
  static double costAt(double full, double scale);
  int activeWindows(double now) const;
  void decide(Pace& p, double now);
  // The rate limit of a window with no rate of its own, from what it spent
  // since the last change and over the pace span against `allowance`.
  void paceBySpend(Pace& p, double now, double allowance);
  // Holds the window to `limit` (0: none) from `now`.
  static void setLimit(Pace& p, double now, double limit);
  // Frames the window was allowed between `from` and `now` by its limits.
  static double allowedFrames(const Pace& p, double from, double now);
  // Whether cheaper frames (`full` at full scale) give the window more, and what:
  // the resolution before the rate.
  bool rise(const Pace& p, double full, double allowance, double& scale, double& limit) const;
  // The scale and rate limit that spend `spend` at the scene's own rate.
  void choose(const Pace& p, double full, double spend, double& scale, double& limit) const;

  double budget_ = 0.25;
  std::array<Pace, kMaxWindows> windows_{};
};

}  // namespace pg
