/*
 * Tests animations from the easing curve up to their life on a layer. The first tests evaluate
 * timing functions and single animations at chosen times, without any clock; the group tests then
 * nest children in a parent's timeline. The LayerAnimationTest cases attach animations to layers
 * and use a virtual loop to fix what "now" means. Expected values are mostly fractions worked out
 * from begin, duration, speed and offset, so a change in the order of those steps shows up as a
 * wrong opacity or stroke end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/layers/animation.h"
#include "platform/layers/layer.h"
#include "platform/layers/shape_layer.h"
#include "platform/time/run_loop.h"
#include "testing/temp_dir.h"

namespace pg {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// An easing reference by bisection of x(s), independent of the library's solver.
double referenceEase(TimingFunction f, double t) {
  // One coordinate of a cubic Bezier that runs from 0 to 1, with a and b as its inner control
  // values.
  auto bez = [](double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
  };
  double lo = 0, hi = 1;
  // Each pass halves the interval that holds the wanted s, so 100 passes exhaust the precision of
  // a double. This relies on x(s) never falling, which holds while x1 and x2 lie within 0 to 1.
  for (int i = 0; i < 100; i++) {
    double m = (lo + hi) / 2;
    (bez(f.x1, f.x2, m) < t ? lo : hi) = m;
  }
  return bez(f.y1, f.y2, (lo + hi) / 2);
}

TEST(TimingFunction, NamedCurvesMatchTheirBeziers) {
  struct Case {
    TimingFunction f;
    double t, expected;
  };
  // Ease-out is ease-in turned about the centre, so their two values at 0.5 add up to 1.
  const Case cases[] = {
      {TimingFunction::easeIn(), 0.5, 0.3153568125725},
      {TimingFunction::easeOut(), 0.5, 0.6846431874275},
      {TimingFunction::easeInEaseOut(), 0.25, 0.1291619310473},
      {TimingFunction::linear(), 0.3, 0.3},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.f(c.t), c.expected, 1e-9);
  // Any curve, also one overshooting in y.
  TimingFunction odd{0.1, -0.6, 0.7, 1.6};
  // The step 0.0625 is exact in binary, so the loop really reaches t = 1.
  for (double t = 0; t <= 1.0; t += 0.0625) EXPECT_NEAR(odd(t), referenceEase(odd, t), 1e-7) << t;
  // Outside 0 to 1 the input is clamped, even for a curve that overshoots in between.
  EXPECT_EQ(odd(-1), 0);
  EXPECT_EQ(odd(2), 1);
}

// Evaluates one animation on its own. The output starts as a copy of the model, so an animation
// that contributes nothing at time t gives the model's opacity back.
double opacityAt(const Animation& a, double t, double model = 0.25) {
  LayerValues m;
  m.opacity = model;
  LayerValues out = m;
  a.apply(t, a.beginTime, m, out, 0, true);
  return out.opacity;
}

TEST(BasicAnimation, FromToWithTimingFunction) {
  BasicAnimation a("opacity");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.beginTime = 10;
  a.duration = 2;
  a.timingFunction = TimingFunction::easeIn();
  EXPECT_NEAR(opacityAt(a, 11), 0.3153568125725, 1e-9);
  EXPECT_NEAR(opacityAt(a, 10), 0, 1e-12);
}

TEST(BasicAnimation, MissingEndsUseTheModel) {
  BasicAnimation a("opacity");
  a.toValue = 1.0;
  a.beginTime = 1;
  a.duration = 1;
  // The missing start comes from the model, 0.5, so half way to 1.0 is 0.75.
  EXPECT_NEAR(opacityAt(a, 1.5, 0.5), 0.75, 1e-12);
}

TEST(AnimationTiming, FillModesAndRemovalAtEachPhase) {
  // before (t = 0), active (t = 1.5), after (t = 5); begin 1, duration 1, twice.
  struct Case {
    FillMode fill;
    bool removedOnCompletion;
    double before, active, after;
  };
  // The model value differs from 0, 0.5 and 1, so each result tells whether it came from the
  // model, a fill or the running animation.
  const double model = 0.25;
  const Case cases[] = {
      {FillMode::removed, false, model, 0.5, model}, {FillMode::forwards, false, model, 0.5, 1.0},
      {FillMode::backwards, false, 0.0, 0.5, model}, {FillMode::both, false, 0.0, 0.5, 1.0},
      {FillMode::both, true, 0.0, 0.5, model},  // removed at the end after all
  };
  for (const Case& c : cases) {
    BasicAnimation a("opacity");
    a.fromValue = 0.0;
    a.toValue = 1.0;
    a.beginTime = 1;
    a.duration = 1;
    a.repeatCount = 2;
    a.fillMode = c.fill;
    a.removedOnCompletion = c.removedOnCompletion;
    SCOPED_TRACE(static_cast<int>(c.fill));
    EXPECT_DOUBLE_EQ(opacityAt(a, 0, model), c.before);
    EXPECT_DOUBLE_EQ(opacityAt(a, 2.5, model), c.active);  // second iteration, half way
    EXPECT_DOUBLE_EQ(opacityAt(a, 5, model), c.after);
  }
}

TEST(AnimationTiming, RepeatsFractionallyAndForever) {
  BasicAnimation a("opacity");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.beginTime = 0.001;  // 0 would mean "now"
  a.duration = 2;
  // The active time is 1.5 * 2 = 3 s. At 2.5 s the second pass is 0.5 s old, and 0.5 / 2 = 0.25.
  a.repeatCount = 1.5;
  a.fillMode = FillMode::forwards;
  a.removedOnCompletion = false;
  EXPECT_NEAR(opacityAt(a, 0.001 + 2.5), 0.25, 1e-9);
  EXPECT_NEAR(opacityAt(a, 100), 0.5, 1e-9);  // ends half way through an iteration
  a.repeatCount = kInf;
  // 2000.5 s leaves 0.5 s after whole passes of 2 s, which again gives 0.25.
  EXPECT_NEAR(opacityAt(a, 0.001 + 2000.5), 0.25, 1e-9);
  EXPECT_EQ(a.phaseAt(1e9, a.beginTime), Animation::Phase::active);
}

TEST(AnimationTiming, TimeOffsetShiftsAndWrapsTheActiveTime) {
  BasicAnimation a("opacity");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.beginTime = 10;
  a.duration = 4;
  // The offset moves the starting point but not the end: the animation still runs from 10 to 14.
  // At 13.5 its time is 3.5 + 1 = 4.5, which wraps to 0.5, and 0.5 / 4 = 0.125.
  a.timeOffset = 1;
  EXPECT_DOUBLE_EQ(opacityAt(a, 10), 0.25);
  EXPECT_DOUBLE_EQ(opacityAt(a, 12), 0.75);
  EXPECT_DOUBLE_EQ(opacityAt(a, 13.5), 0.125);  // wrapped round to the start
  // Endless blinking with an offset, as a light that is not in step with others.
  a.repeatCount = kInf;
  a.timeOffset = 0.4;
  // Seven passes and 0.6 s plus the offset of 0.4 s is 1 s into a pass: 1 / 4 = 0.25.
  EXPECT_DOUBLE_EQ(opacityAt(a, 10 + 4 * 7 + 0.6), 0.25);
}

TEST(AnimationTiming, SpeedScalesTheAnimationsOwnTime) {
  BasicAnimation a("opacity");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.beginTime = 2;
  a.duration = 4;
  // At t = 3 the animation's own time is (3 - 2) * 2 = 2 of 4. Doubled speed also halves its
  // length outside, so it ends at 2 + 4 / 2 = 4.
  a.speed = 2;
  EXPECT_DOUBLE_EQ(opacityAt(a, 3), 0.5);
  EXPECT_EQ(a.phaseAt(4.01, 2), Animation::Phase::after);
}

TEST(KeyframeAnimation, LinearBetweenKeyTimesWithSegmentTiming) {
  KeyframeAnimation k("opacity");
  k.values = {0.0, 1.0, 1.0, 0.0};
  k.keyTimes = {0, 0.1, 0.7, 1};
  struct Case {
    double p, expected;
  };
  const Case cases[] = {{0, 0}, {0.05, 0.5}, {0.1, 1}, {0.4, 1}, {0.85, 0.5}, {1, 0}, {0.02, 0.2}};
  // Out of order on purpose: the cached segment must not leak between calls.
  for (const Case& c : cases)
    EXPECT_NEAR(std::get<double>(k.valueAt(c.p)), c.expected, 1e-12) << c.p;
  // There is one function per segment, thus one fewer than the values. Progress 0.05 is half way
  // through the first segment, so the result is ease-in at 0.5.
  k.timingFunctions = {TimingFunction::easeIn(), TimingFunction::linear(),
                       TimingFunction::linear()};
  EXPECT_NEAR(std::get<double>(k.valueAt(0.05)), 0.3153568125725, 1e-9);
}

TEST(KeyframeAnimation, DiscreteHoldsEachValue) {
  // Evenly spaced: m + 1 values each hold 1 / (m + 1) of the time.
  KeyframeAnimation k("strokeEnd");
  k.calculationMode = CalculationMode::discrete;
  k.values = {0.0, 0.5, 1.0};
  // Three values hold a third each: 0.33 would still give the first and 0.34 gives the second. The
  // last one also holds at exactly 1.
  const std::pair<double, double> even[] = {{0, 0},    {0.3, 0},   {0.34, 0.5}, {0.66, 0.5},
                                            {0.67, 1}, {0.999, 1}, {1, 1}};
  for (auto [p, v] : even) EXPECT_DOUBLE_EQ(std::get<double>(k.valueAt(p)), v) << p;
  // With key times, a value holds from its own time up to the next, so 0.1 already gives the
  // second value.
  k.keyTimes = {0, 0.1, 0.9};
  const std::pair<double, double> timed[] = {{0.05, 0}, {0.1, 0.5}, {0.5, 0.5}, {0.95, 1}};
  for (auto [p, v] : timed) EXPECT_DOUBLE_EQ(std::get<double>(k.valueAt(p)), v) << p;
}

TEST(KeyframeAnimation, ColoursAndPointsInterpolatePerComponent) {
  KeyframeAnimation k("strokeColor");
  k.values = {Color{1, 0, 0, 1}, Color{0, 0, 1, 0.5}};
  EXPECT_EQ(std::get<Color>(k.valueAt(0.5)), (Color{0.5, 0, 0.5, 0.75}));
  KeyframeAnimation p("position");
  p.values = {Point{0, 0}, Point{10, 20}, Point{10, 0}};
  // Three points make two segments of 0.5 each; 0.75 is the middle of the second, between (10, 20)
  // and (10, 0).
  EXPECT_EQ(std::get<Point>(p.valueAt(0.75)), (Point{10, 10}));
}

TEST(AnimationGroup, ChildrenRunOnTheGroupsTimeline) {
  // A meteor: ease-in head, a tail that waits until k, a fade over the last 30 %.
  AnimationGroup g;
  g.beginTime = 100;
  g.duration = 2;
  g.frameRateRange = fps30;
  BasicAnimation head("strokeEnd");
  head.fromValue = 0.0;
  head.toValue = 1.0;
  head.timingFunction = TimingFunction::easeIn();
  g.add(head);
  KeyframeAnimation tail("strokeStart");
  tail.values = {0.0, 0.0, 1.0};
  tail.keyTimes = {0, 0.35, 1};
  g.add(tail);
  KeyframeAnimation late("opacity");  // begins half way, lasts 0.5 s of the group
  late.values = {1.0, 0.0};
  // A child's begin time counts from the start of the group, so this one runs from 101 to 101.5 on
  // the outer timeline.
  late.beginTime = 1;
  late.duration = 0.5;
  g.add(late);

  LayerValues model;
  model.opacity = 0.2;
  model.strokeEnd = 0;
  auto at = [&](double t) {
    LayerValues out = model;
    g.apply(t, g.beginTime, model, out, 0, true);
    return out;
  };
  // The group is half way. The head has no duration of its own and spans the group, and the tail
  // is 0.15 into a segment 0.65 long.
  LayerValues v = at(101);
  EXPECT_NEAR(v.strokeEnd, 0.3153568125725, 1e-9);
  EXPECT_NEAR(v.strokeStart, (0.5 - 0.35) / 0.65, 1e-12);
  EXPECT_DOUBLE_EQ(v.opacity, 1);
  EXPECT_DOUBLE_EQ(at(101.25).opacity, 0.5);
  EXPECT_DOUBLE_EQ(at(101.75).opacity, 0.2);  // its fill mode is removed
  EXPECT_DOUBLE_EQ(at(102.5).strokeEnd, 0);   // the group has ended
  // The group's own range counts, although its children set none.
  EXPECT_EQ(g.effectiveFrameRateRange(), fps30);
}

TEST(AnimationGroup, UnsetChildDurationsSpanTheGroup) {
  AnimationGroup g;
  g.beginTime = 1;
  g.duration = 10;
  KeyframeAnimation k("opacity");
  k.values = {0.0, 1.0};
  g.add(k);
  // The child takes the group's 10 s, so at 6 it is (6 - 1) / 10 = 0.5 through.
  EXPECT_DOUBLE_EQ(opacityAt(g, 6), 0.5);
}

class LayerAnimationTest : public ::testing::Test {
 protected:
  // Time starts at 100 and moves only when a test calls advance, so begin times can be checked
  // exactly.
  VirtualRunLoop loop{100};
};

TEST_F(LayerAnimationTest, KeysReplaceAndPresentationIsModelPlusAnimations) {
  auto layer = ShapeLayer::make();
  layer->setStrokeEnd(0);
  BasicAnimation a("strokeEnd");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.beginTime = 100;
  a.duration = 4;
  layer->addAnimation(a, "grow");
  EXPECT_DOUBLE_EQ(layer->presentation(101).strokeEnd, 0.25);
  a.toValue = 0.5;
  // The same key replaces the earlier animation. At 102 the new one is half way to 0.5, hence
  // 0.25; the old one would give 0.5.
  layer->addAnimation(a, "grow");
  EXPECT_EQ(layer->animationCount(), 1u);
  EXPECT_DOUBLE_EQ(layer->presentation(102).strokeEnd, 0.25);
  EXPECT_DOUBLE_EQ(layer->model().strokeEnd, 0);
  // The layer's copy does not follow later edits of the caller's.
  a.toValue = 1.0;
  EXPECT_DOUBLE_EQ(layer->presentation(102).strokeEnd, 0.25);
  layer->removeAnimation("grow");
  EXPECT_DOUBLE_EQ(layer->presentation(102).strokeEnd, 0);
}

// Each animation breaks a different rule: an unknown key path, a point for a number, three key
// times for two values, a NaN coordinate and a negative duration. None may be stored, whatever the
// others do.
TEST_F(LayerAnimationTest, InvalidAnimationsAreRefusedWithALogLine) {
  testing::LogCapture logs;
  auto layer = Layer::make();
  BasicAnimation unknown("transform.skew");
  layer->addAnimation(unknown, "a");
  BasicAnimation wrongKind("opacity");
  wrongKind.toValue = Point{1, 2};
  layer->addAnimation(wrongKind, "b");
  KeyframeAnimation badTimes("opacity");
  badTimes.values = {0.0, 1.0};
  badTimes.keyTimes = {0, 0.5, 1};
  layer->addAnimation(badTimes, "c");
  BasicAnimation notANumber("position");
  notANumber.toValue = Point{NAN, 2};
  layer->addAnimation(notANumber, "d");
  AnimationGroup badTiming;
  badTiming.duration = -1;
  layer->addAnimation(badTiming, "e");
  EXPECT_EQ(layer->animationCount(), 0u);
  EXPECT_TRUE(logs.contains("not a finite number"));
  EXPECT_TRUE(logs.contains("timing"));
  EXPECT_TRUE(logs.contains("unknown key path"));
  EXPECT_TRUE(logs.contains("wrong kind"));
  EXPECT_TRUE(logs.contains("key times"));
}

TEST_F(LayerAnimationTest, BeginNowCountsInTheTreeTheLayerJoins) {
  auto content = Layer::make();
  content->setClock(&loop);
  // At speed 0 the local time is the offset alone, so the loop's advance to 130 leaves it at 7.
  content->setSpeed(0);  // a paused display frozen at 7
  content->setTimeOffset(7);
  auto container = Layer::make();
  auto shape = ShapeLayer::make();
  container->addSublayer(shape);
  BasicAnimation a("opacity");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.duration = 2;
  shape->addAnimation(a, "fade");  // begin 0: now
  loop.advance(30);  // "now" is when it joins a tree with a clock, not when it was added
  // Joining gives the animation its begin time, 7 in this tree. At 8 it is (8 - 7) / 2 = 0.5
  // through, and at the frozen local time it has not moved yet.
  content->addSublayer(container);
  EXPECT_DOUBLE_EQ(shape->presentation(8).opacity, 0.5);
  EXPECT_DOUBLE_EQ(shape->presentation(shape->localTime()).opacity, 0);
}

TEST_F(LayerAnimationTest, BeginNowInAClockedTreeIsTheClocksNow) {
  auto root = Layer::make();
  root->setClock(&loop);
  auto shape = ShapeLayer::make();
  root->addSublayer(shape);
  loop.advance(5);
  BasicAnimation a("opacity");
  a.fromValue = 0.0;
  a.toValue = 1.0;
  a.duration = 2;
  shape->addAnimation(a, "fade");
  EXPECT_DOUBLE_EQ(shape->presentation(106).opacity, 0.5);
  // Moving to another tree of the same clock keeps the moment it began.
  auto other = Layer::make();
  other->setClock(&loop);
  loop.advance(1);
  other->addSublayer(shape);
  // The begin time is still 105. Had the move set it again to 106, the opacity here would be 0.
  EXPECT_DOUBLE_EQ(shape->presentation(106).opacity, 0.5);
}

TEST_F(LayerAnimationTest, DemandReportsRunningRateAndNextBegin) {
  auto layer = Layer::make();
  BasicAnimation a("opacity");
  a.beginTime = 110;
  a.duration = 1;
  a.frameRateRange = {8, 15, 15};
  layer->addAnimation(a, "later");
  auto d = layer->animationDemand(100);
  EXPECT_FALSE(d.running);
  EXPECT_DOUBLE_EQ(d.nextBegin, 110);
  d = layer->animationDemand(110.5);
  EXPECT_TRUE(d.running);
  EXPECT_DOUBLE_EQ(d.rate.preferred, 15);
  uint64_t changes = layer->changeCount();
  // The animation ended at 111 and no longer affects the layer, so dropping it must not count as a
  // change.
  layer->removeFinishedAnimations(112);
  EXPECT_EQ(layer->animationCount(), 0u);
  EXPECT_EQ(layer->changeCount(), changes);
}

}  // namespace
}  // namespace pg
