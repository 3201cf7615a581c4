#include "platform/compositor/frame_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

// The budget as the desktop's windows meet it: frames are drawn at the scene's
// own rate or the budget's, whichever is slower, and each reports its cost.
namespace pg::testing {
namespace {

struct Drawn {
  std::vector<double> limits;  // the rate limit after each frame
  std::vector<double> times;
  int changesAfter(double t) const {
    int n = 0;
    for (size_t i = 1; i < limits.size(); i++)
      if (times[i] > t && limits[i] != limits[i - 1]) n++;
    return n;
  }
};

// One window drawing at `ownRate` for `seconds`, each frame costing cost(t).
Drawn draw(FrameBudget& budget, FrameBudget::WindowId id, double ownRate, double seconds,
           const std::function<double(double)>& cost, double start = 0) {
  Drawn run;
  for (double t = start; t < start + seconds;) {
    budget.frameShown(id, t, cost(t), 0);
    run.limits.push_back(budget.rateLimit(id));
    run.times.push_back(t);
    t += std::max(1.0 / ownRate, budget.minInterval(id));
  }
  return run;
}

TEST(FrameBudget, AnExpensiveSceneSettlesOnTheFastestRateWithinBudgetAndStaysThere) {
  struct Case {
    double budget, costPerFrame, wantRate;
  };
  // 15 fps scenes; 0 is the scene's own rate.
  for (const Case& c :
       {Case{0.25, 0.1, 2}, Case{0.25, 0.02, 10}, Case{0.25, 0.3, 0.5}, Case{0.25, 0.8, 0.25},
        Case{0.25, 0.01, 0}, Case{0, 0.3, 0}, Case{1.0, 0.09, 10}}) {
    SCOPED_TRACE(::testing::Message() << "budget " << c.budget << ", " << c.costPerFrame << " s");
    FrameBudget budget;
    budget.setBudget(c.budget);
    const Drawn run = draw(budget, 1, 15, 90, [&](double) { return c.costPerFrame; });
    EXPECT_EQ(budget.rateLimit(1), c.wantRate);
    EXPECT_EQ(run.changesAfter(30), 0) << "the rate swings";
    if (c.budget > 0 && c.wantRate != 1) {
      EXPECT_LE(budget.cost(1, 90), c.budget * 1.05);
    }
  }
}

TEST(FrameBudget, TheRateComesBackWhenFramesGetCheaperAndNotBefore) {
  FrameBudget budget;
  budget.setBudget(0.25);
  draw(budget, 1, 15, 30, [](double) { return 0.1; });
  ASSERT_EQ(budget.rateLimit(1), 2);
  // Cheaper frames (a still scene, a smaller window): up step by step to its own.
  const Drawn run = draw(
      budget, 1, 15, 60, [](double) { return 0.005; }, 30);
  EXPECT_EQ(budget.rateLimit(1), 0);
  EXPECT_GE(run.changesAfter(30), 3) << "in steps, not at once";
  // Lifting the budget frees it at once.
  draw(
      budget, 1, 15, 30, [](double) { return 0.1; }, 90);
  ASSERT_GT(budget.rateLimit(1), 0);
  budget.setBudget(0);
  EXPECT_EQ(budget.rateLimit(1), 0);
  EXPECT_EQ(budget.minInterval(1), 0);
}

TEST(FrameBudget, WindowsShareTheBudgetAndAForgottenOneStartsAfresh) {
  FrameBudget budget;
  budget.setBudget(0.25);
  // Two screens drawing alternately, 50 ms a frame each.
  double next[2] = {0, 0.03};
  for (double t = 0; t < 60;) {
    const int w = next[0] <= next[1] ? 0 : 1;
    t = next[w];
    budget.frameShown(uint64_t(w + 1), t, 0.05, 0);
    next[w] = t + std::max(1.0 / 15, budget.minInterval(uint64_t(w + 1)));
  }
  EXPECT_EQ(budget.rateLimit(1), 2);
  EXPECT_EQ(budget.rateLimit(2), 2);
  EXPECT_LE(budget.cost(1, 60) + budget.cost(2, 60), 0.25 * 1.05);
  EXPECT_NEAR(budget.frameRate(1, 60), 2, 0.2);

  budget.forget(2);
  EXPECT_EQ(budget.rateLimit(2), 0);
  EXPECT_EQ(budget.frameRate(2, 60), 0);
}

TEST(FrameBudget, GpuTimeCountsWhenItIsTheLargerCost) {
  FrameBudget budget;
  budget.setBudget(0.25);
  for (double t = 0; t < 30;) {
    budget.frameShown(7, t, 0.001, 0.1);
    t += std::max(1.0 / 15, budget.minInterval(7));
  }
  EXPECT_EQ(budget.rateLimit(7), 2);
}

}  // namespace
}  // namespace pg::testing
