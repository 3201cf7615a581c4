#include "platform/compositor/frame_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The budget as the desktop's windows meet it: frames are drawn at the scene's
// own rate or the budget's, whichever is slower, at the scale the budget chose,
// and each reports what it cost.
namespace pg::testing {
namespace {

struct Drawn {
  std::vector<double> limits, scales, times;
  int changesAfter(double t) const {
    int n = 0;
    for (size_t i = 1; i < limits.size(); i++)
      if (times[i] > t && (limits[i] != limits[i - 1] || scales[i] != scales[i - 1])) n++;
    return n;
  }
  // What moved at each change, in order: 's' the scale, 'r' the rate limit.
  std::string moves() const {
    std::string out;
    for (size_t i = 1; i < limits.size(); i++) {
      if (scales[i] != scales[i - 1]) out += 's';
      if (limits[i] != limits[i - 1]) out += 'r';
    }
    return out;
  }
};

// A frame's cost at `scale` when it costs `full` at full scale, a fixed part of
// it (compositing, the swap) not shrinking with the pixels. Not the budget's own
// guess of that part, so the tests show it copes with its guess being off.
double frameCost(double full, double scale, double fixed = 0.3) {
  return full * (fixed + (1 - fixed) * scale * scale);
}

// One window drawing at `ownRate` for `seconds`; cost(t, scale) per frame.
Drawn draw(FrameBudget& budget, FrameBudget::WindowId id, double ownRate, double seconds,
           const std::function<double(double, double)>& cost, double start = 0) {
  Drawn run;
  for (double t = start; t < start + seconds;) {
    const double scale = budget.renderScale(id);
    budget.frameShown(id, t, cost(t, scale), 0, scale);
    run.limits.push_back(budget.rateLimit(id));
    run.scales.push_back(budget.renderScale(id));
    run.times.push_back(t);
    t += std::max(1.0 / ownRate, budget.minInterval(id));
  }
  return run;
}

TEST(FrameBudget, TheScaleGoesDownToTheFloorBeforeTheRateAndTheBudgetIsUsed) {
  struct Case {
    double budget, full, floor;
    bool scaled, limited, continuous;
  };
  // 15 fps scenes whose picture may go down to a quarter of its scale.
  for (const Case& c : {Case{0.25, 0.01, 0.25, false, false, false},  // fits as it is
                        Case{0.25, 0.04, 0.25, true, false, false},   // fits at a lower scale
                        Case{0.25, 0.12, 0.25, true, true, false},    // the floor, a ladder step
                        Case{0.25, 0.6, 0.25, true, true, true},      // the floor, below the ladder
                        Case{0.25, 0.6, 1.0, false, true, true},     // a scene that keeps its scale
                        Case{0, 0.6, 0.25, false, false, false}}) {  // no limit at all
    SCOPED_TRACE(::testing::Message()
                 << "budget " << c.budget << ", " << c.full << " s, floor " << c.floor);
    FrameBudget budget;
    budget.setBudget(c.budget);
    budget.setScene(1, 15, c.floor);
    const Drawn run =
        draw(budget, 1, 15, 120, [&](double, double s) { return frameCost(c.full, s); });
    const double scale = budget.renderScale(1), limit = budget.rateLimit(1);
    EXPECT_EQ(scale < 1, c.scaled) << scale;
    EXPECT_EQ(limit > 0, c.limited) << limit;
    if (c.limited && c.floor < 1) {
      EXPECT_EQ(scale, c.floor) << "the rate went down first";
    }
    EXPECT_EQ(limit > 0 && limit < FrameBudget::kLadder.back(), c.continuous) << limit;
    EXPECT_EQ(run.changesAfter(60), 0) << "the choice swings";
    if (c.budget > 0) {
      EXPECT_LE(budget.cost(1, 120), c.budget * 1.05);
      // Held back, it spends most of what it may, not half of it.
      if (c.limited) {
        EXPECT_GE(budget.cost(1, 120), c.budget * 0.7);
      }
    }
  }
}

// A 15 fps scene of 0.6 s frames on a quarter core for a minute: held to its
// floor scale and a low rate.
Drawn heldAtTheFloor(FrameBudget& budget) {
  budget.setBudget(0.25);
  budget.setScene(1, 15, 0.25);
  return draw(budget, 1, 15, 60, [](double, double s) { return frameCost(0.6, s); });
}

TEST(FrameBudget, CheaperFramesGetTheirResolutionBackAndThenTheirRate) {
  FrameBudget budget;
  // Going down, the scale goes first and only then the rate.
  const Drawn down = heldAtTheFloor(budget);
  ASSERT_EQ(budget.renderScale(1), 0.25);
  ASSERT_GT(budget.rateLimit(1), 0);
  const std::string wentDown = down.moves();
  ASSERT_FALSE(wentDown.empty());
  EXPECT_EQ(wentDown.front(), 's') << wentDown;
  EXPECT_EQ(wentDown.find('s', wentDown.find('r')), std::string::npos) << wentDown;
  for (size_t i = 1; i < down.scales.size(); i++) EXPECT_LE(down.scales[i], down.scales[i - 1]);
  // A little cheaper: not enough room to rise yet, nothing changes.
  const double limit = budget.rateLimit(1);
  const Drawn same = draw(
      budget, 1, 15, 30, [](double, double s) { return frameCost(0.57, s); }, 60);
  EXPECT_EQ(same.changesAfter(60), 0);
  EXPECT_EQ(budget.rateLimit(1), limit);
  // Much cheaper (the user's work ended, a cheaper moment): the picture gets its
  // own scale again while the rate stays held, then the rate comes back, and it
  // stays there.
  const Drawn up = draw(
      budget, 1, 15, 90, [](double, double s) { return frameCost(0.012, s); }, 90);
  // At most one step of the rate first, while the frames weighed are still
  // mostly the dearer ones; then the resolution comes back whole with the rate
  // held, and only then the scene's own rate.
  const std::string wentUp = up.moves();
  EXPECT_TRUE(wentUp.ends_with("sr")) << wentUp;
  EXPECT_LE(wentUp.find('s'), 1u) << wentUp;
  EXPECT_EQ(wentUp.find('r', wentUp.find('s')), wentUp.size() - 1) << wentUp;
  double heldWhileScaling = 0;
  for (size_t i = 1; i < up.scales.size(); i++) {
    if (up.scales[i] == up.scales[i - 1]) continue;
    EXPECT_GT(up.scales[i], up.scales[i - 1]);
    EXPECT_GT(up.limits[i], 0) << "the rate came back with the resolution";
    heldWhileScaling = up.limits[i];
  }
  EXPECT_LT(heldWhileScaling, 2 * limit);
  EXPECT_EQ(budget.rateLimit(1), 0);
  EXPECT_EQ(budget.renderScale(1), 1);
  EXPECT_EQ(up.changesAfter(150), 0);
  // Lifting the budget frees a held window at once.
  draw(
      budget, 1, 15, 30, [](double, double s) { return frameCost(0.6, s); }, 180);
  ASSERT_LT(budget.renderScale(1), 1);
  budget.setBudget(0);
  EXPECT_EQ(budget.rateLimit(1), 0);
  EXPECT_EQ(budget.renderScale(1), 1);
  EXPECT_EQ(budget.minInterval(1), 0);
}

// Cheaper, but only enough for a faster rate at the floor: the rate rises and
// the resolution, which the budget gives up first, stays down.
TEST(FrameBudget, RoomForOnlyTheRateGivesBackOnlyTheRate) {
  FrameBudget budget;
  heldAtTheFloor(budget);
  const double held = budget.rateLimit(1);
  ASSERT_GT(held, 0);
  const Drawn up = draw(
      budget, 1, 15, 60, [](double, double s) { return frameCost(0.3, s); }, 60);
  EXPECT_EQ(budget.renderScale(1), 0.25);
  EXPECT_GT(budget.rateLimit(1), held);
  EXPECT_EQ(up.moves().find('s'), std::string::npos) << up.moves();
  EXPECT_LE(budget.cost(1, 120), 0.25 * 1.05);
}

TEST(FrameBudget, AStillSceneKeepsTheScaleItsOwnRateNeeds) {
  // A scene that draws rarely while nothing happens must be ready at once when
  // something does: the scale is chosen for its own rate, not for the few frames.
  FrameBudget budget;
  budget.setBudget(0.25);
  budget.setScene(1, 15, 0.25);
  draw(budget, 1, 15, 30, [](double, double s) { return frameCost(0.25, s); });
  const double busyScale = budget.renderScale(1);
  ASSERT_LT(busyScale, 1);
  draw(
      budget, 1, 0.125, 80, [](double, double s) { return frameCost(0.25, s); }, 30);
  EXPECT_EQ(budget.renderScale(1), busyScale);
  // Still from the start (a scene made while nothing happens): a few frames far
  // apart are enough to choose.
  budget.setScene(2, 15, 0.25);
  draw(budget, 2, 0.125, 40, [](double, double s) { return frameCost(0.25, s); });
  EXPECT_EQ(budget.renderScale(2), busyScale);
}

TEST(FrameBudget, WindowsShareTheBudgetAndAForgottenOneStartsAfresh) {
  FrameBudget budget;
  budget.setBudget(0.25);
  // Two screens drawing alternately, 50 ms a frame each, at a fixed scale.
  double next[2] = {0, 0.03};
  for (double t = 0; t < 60;) {
    const int w = next[0] <= next[1] ? 0 : 1;
    t = next[w];
    budget.frameShown(uint64_t(w + 1), t, 0.05, 0);
    next[w] = t + std::max(1.0 / 15, budget.minInterval(uint64_t(w + 1)));
  }
  EXPECT_GT(budget.rateLimit(1), 0);
  EXPECT_EQ(budget.rateLimit(1), budget.rateLimit(2));
  EXPECT_LE(budget.cost(1, 60) + budget.cost(2, 60), 0.25 * 1.05);
  EXPECT_GE(budget.cost(1, 60) + budget.cost(2, 60), 0.25 * 0.7);

  budget.forget(2);
  EXPECT_EQ(budget.rateLimit(2), 0);
  EXPECT_EQ(budget.renderScale(2), 1);
  EXPECT_EQ(budget.frameRate(2, 60), 0);
}

// A scene with no rate of its own (a tree of layers) for `seconds`: it draws
// when its layers change, `demand` times a second at most, and each frame comes
// `lag` times later than the budget allows (the window system, a busy render
// thread), as such scenes do.
Drawn drawLayers(FrameBudget& budget, FrameBudget::WindowId id, double demand, double lag,
                 double seconds, double cost, double start = 0) {
  Drawn run;
  for (double t = start; t < start + seconds;) {
    budget.frameShown(id, t, cost, 0);
    run.limits.push_back(budget.rateLimit(id));
    run.scales.push_back(budget.renderScale(id));
    run.times.push_back(t);
    t += std::max({1.0 / demand, budget.minInterval(id) * lag, 1.0 / 60});
  }
  return run;
}

TEST(FrameBudget, ALayerSceneIsPacedByWhatItReallySpends) {
  struct Case {
    double budget, cost, demand, lag;
    bool limited;
    double leastRate;  // frames a second it must reach
  };
  for (const Case& c : {
           Case{0.25, 0.005, 30, 1.0, false, 29},  // cheap: its own pace
           Case{0.25, 0.041, 30, 1.0, true, 4.5},  // held, on time
           // Held and late: a limit from what frames at it would cost (5 fps)
           // would leave it near 3.5 frames a second on a quarter of the budget.
           Case{0.25, 0.041, 30, 1.4, true, 4.5}, Case{0.25, 0.041, 30, 2.0, true, 4.5},
           Case{0.25, 0.6, 30, 1.4, true, 0.2},   // below the ladder
           Case{0.1, 0.041, 30, 1.4, true, 1.8},  // a light budget
           Case{0, 0.6, 30, 1.0, false, 29},      // no limit at all
       }) {
    SCOPED_TRACE(::testing::Message()
                 << "budget " << c.budget << ", " << c.cost << " s, lag " << c.lag);
    FrameBudget budget;
    budget.setBudget(c.budget);
    budget.setScene(1, 0, 1);
    const Drawn run = drawLayers(budget, 1, c.demand, c.lag, 120, c.cost);
    EXPECT_EQ(budget.rateLimit(1) > 0, c.limited) << budget.rateLimit(1);
    EXPECT_EQ(budget.renderScale(1), 1);
    EXPECT_GE(budget.frameRate(1, 120), c.leastRate);
    EXPECT_LE(run.changesAfter(60), 2) << "the choice swings";
    if (c.budget > 0) {
      EXPECT_LE(budget.cost(1, 120), c.budget * 1.02);
      if (c.limited) {
        EXPECT_GE(budget.cost(1, 120), c.budget * 0.7) << "the budget is not used";
      }
    }
  }
}

TEST(FrameBudget, ALayerSceneThatWakesOverspendsBriefly) {
  FrameBudget budget;
  budget.setBudget(0.25);
  budget.setScene(1, 0, 1);
  // Busy, then still for a minute (a frame every 2 s): the rate it may draw at
  // rises, but only to what twice its budget pays for at its frames' cost.
  drawLayers(budget, 1, 30, 1.4, 30, 0.041);
  drawLayers(budget, 1, 0.5, 1.4, 60, 0.041, 30);
  const double limit = budget.rateLimit(1);
  EXPECT_GT(limit, 0);
  EXPECT_LE(limit, FrameBudget::kMostRise * 0.25 / 0.041);
  // Awake again: within a few seconds it is back within its budget.
  drawLayers(budget, 1, 30, 1.4, 10, 0.041, 90);
  EXPECT_LE(budget.cost(1, 100), 0.25 * 1.02);
  EXPECT_GE(budget.cost(1, 100), 0.25 * 0.6);
}

// A scene that draws in bursts, as a storm's strikes do: 30 frames a second for
// `on` seconds of every `period`, nothing between. Drawing half the time or more,
// it spends its share at up to twice the rate its share pays for while drawing.
Drawn drawBursts(FrameBudget& budget, double on, double period, double seconds, double cost) {
  Drawn run;
  for (double t = 0; t < seconds;) {
    budget.frameShown(1, t, cost, 0);
    run.limits.push_back(budget.rateLimit(1));
    run.scales.push_back(budget.renderScale(1));
    run.times.push_back(t);
    t += std::max(1.0 / 30, budget.minInterval(1) * 1.2);
    const double into = std::fmod(t, period);
    if (into > on) t += period - into;
  }
  return run;
}

TEST(FrameBudget, ALayerSceneDrawingInBurstsSpendsItsShareOverTime) {
  struct Case {
    double on, period, cost;
  };
  for (const Case& c : {Case{1.4, 2, 0.026}, Case{1.0, 2, 0.041}, Case{2.4, 3, 0.041}}) {
    SCOPED_TRACE(::testing::Message() << c.on << " s of every " << c.period << " s, " << c.cost);
    FrameBudget budget;
    budget.setBudget(0.25);
    budget.setScene(1, 0, 1);
    const Drawn run = drawBursts(budget, c.on, c.period, 150, c.cost);
    // Over every half minute after the first, its share and most of it.
    for (double from = 30; from + 30 <= 150; from += 10) {
      const auto frames = std::count_if(run.times.begin(), run.times.end(),
                                        [&](double t) { return t >= from && t < from + 30; });
      const double spent = double(frames) * c.cost / 30;
      EXPECT_LE(spent, 0.25 * 1.04) << "from " << from;
      EXPECT_GE(spent, 0.25 * 0.8) << "from " << from;
    }
  }
}

TEST(FrameBudget, GpuTimeCountsWhenItIsTheLargerCost) {
  FrameBudget budget;
  budget.setBudget(0.25);
  for (double t = 0; t < 30;) {
    budget.frameShown(7, t, 0.001, 0.1);
    t += std::max(1.0 / 15, budget.minInterval(7));
  }
  EXPECT_GT(budget.rateLimit(7), 0);
  EXPECT_LE(budget.rateLimit(7), 2.5);
}

}  // namespace
}  // namespace pg::testing
