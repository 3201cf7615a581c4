#include "desktop/frame_pacer.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/compositor/frame_budget.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/layers/animation.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/transaction.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"

// The scheduler both window systems draw with, on virtual time with a real render
// thread drawing offscreen: what asks for a frame, what does not, and how a
// window system holding frames back is obeyed.
namespace pg::testing {
namespace {

class OffscreenSink : public FrameSink {
 public:
  explicit OffscreenSink(gpu::Device& device) : device_(device) {}
  bool makeCurrent() override {
    if (!target_.ok()) target_ = gpu::RenderTarget(device_, 64, 48);
    return target_.ok();
  }
  uint32_t framebuffer() override { return target_.framebuffer(); }
  bool present(const DrawList::Clip*) override { return true; }

 private:
  gpu::Device& device_;
  gpu::RenderTarget target_;
};

class FramePacerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(thread.ok()) << "no GL context on the render thread";
    budget.setBudget(0);  // the scene's own rate: budgets have their own tests
    id = thread.addWindow(
        [](gpu::Device& device) { return std::make_unique<OffscreenSink>(device); });
    pacer.attach(&thread, id);
    pacer.setSize(64, 48, 1);
    pacer.willSubmit = [this] { submitted++; };
    display->content()->setTreeObserver([this] { pacer.request(); });
    pacer.setShown(true);
    run(0.1);
  }
  void TearDown() override {
    display->content()->setTreeObserver(nullptr);
    pacer.detach();
    thread.removeWindow(id);
  }
  // Moves time on in small steps, letting the render thread finish each frame.
  void run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += kStep) {
      loop.advance(kStep);
      thread.waitIdle();
    }
  }
  // Frames handed over while `seconds` pass.
  uint64_t framesOver(double seconds) {
    const uint64_t before = pacer.framesDrawn();
    run(seconds);
    return pacer.framesDrawn() - before;
  }
  std::shared_ptr<Layer> square() {
    auto l = Layer::make();
    l->setFrame({0, 0, 10, 10});
    l->setBackgroundColor({1, 1, 1, 1});
    display->content()->addSublayer(l);
    return l;
  }

  static constexpr double kStep = 1.0 / 240;
  VirtualRunLoop loop{1000};
  std::shared_ptr<Display> display =
      std::make_shared<Display>(ScreenInfo{64, 48, 1, 0, "test"}, loop);
  FrameBudget budget;
  RenderThread thread;
  RenderThread::WindowId id = 0;
  FramePacer pacer{display, budget, loop};
  uint64_t submitted = 0;
};

TEST_F(FramePacerTest, AStillTreeIsDrawnOnceAndThenWakesNobody) {
  EXPECT_EQ(pacer.framesDrawn(), 1u);
  EXPECT_EQ(framesOver(30), 0u);
  auto l = square();
  EXPECT_EQ(framesOver(1), 1u);
  l->setOpacity(1);  // no change
  EXPECT_EQ(framesOver(1), 0u);
  EXPECT_EQ(submitted, pacer.framesDrawn());
  EXPECT_EQ(pacer.framesPresented(), pacer.framesDrawn());
}

TEST_F(FramePacerTest, AnimationsAreDrawnAtTheirRateUntilTheyEnd) {
  auto l = square();
  BasicAnimation slow("opacity");
  slow.fromValue = 0.0;
  slow.toValue = 1.0;
  slow.duration = 2;
  slow.frameRateRange = {8, 15, 15};
  l->addAnimation(slow, "slow");
  BasicAnimation fast("position.x");
  fast.fromValue = 0.0;
  fast.toValue = 10.0;
  fast.duration = 1;
  fast.frameRateRange = {15, 30, 30};
  l->addAnimation(fast, "fast");
  EXPECT_NEAR(double(framesOver(1)), 30, 2);
  // Only the slow one runs now.
  EXPECT_NEAR(double(framesOver(0.9)), 0.9 * 15, 2);
  run(0.5);
  EXPECT_LE(framesOver(5), 1u);
}

TEST_F(FramePacerTest, AnAnimationThatBeginsLaterWakesThePacerThen) {
  auto l = Layer::make();
  BasicAnimation later("opacity");
  later.beginTime = display->content()->localTime() + 5;
  later.duration = 1;
  l->addAnimation(later, "later");
  display->content()->addSublayer(l);
  EXPECT_EQ(framesOver(4.9), 1u);  // the new layer itself
  EXPECT_GT(framesOver(0.5), 5u);
}

TEST_F(FramePacerTest, APausedClockStopsFramesAndResumingStartsThem) {
  auto l = square();
  BasicAnimation forever("opacity");
  forever.duration = 1;
  forever.repeatCount = std::numeric_limits<double>::infinity();
  l->addAnimation(forever, "blink");
  EXPECT_GT(framesOver(1), 20u);
  display->setPaused(true);
  run(0.1);
  EXPECT_EQ(framesOver(10), 0u);
  display->setPaused(false);
  EXPECT_GT(framesOver(1), 20u);
}

TEST_F(FramePacerTest, AChangeInsideAnOpenTransactionIsDrawnWhenItCloses) {
  uint64_t before = 0;
  {
    Transaction t;
    square();
    before = pacer.framesDrawn();
    run(0.2);
    EXPECT_EQ(pacer.framesDrawn(), before);
  }
  EXPECT_EQ(framesOver(0.2), 1u);
}

// The way a compositor that sends frame callbacks paces a window.
TEST_F(FramePacerTest, AHeldWindowGetsNoFrameUntilReleasedAndThenOne) {
  auto l = square();
  run(0.1);
  pacer.setHeld(true);
  for (int i = 0; i < 5; i++) {
    l->setOpacity(0.1 + 0.1 * i);
    EXPECT_EQ(framesOver(1), 0u);
  }
  pacer.setHeld(false);
  EXPECT_EQ(framesOver(1), 1u);
  // Released with nothing new, it asks for nothing.
  pacer.setHeld(true);
  pacer.setHeld(false);
  EXPECT_EQ(framesOver(1), 0u);
}

TEST_F(FramePacerTest, AHiddenWindowDrawsNothingAndIsDrawnWhenShownAgain) {
  pacer.setShown(false);
  auto l = square();
  l->setOpacity(0.5);
  EXPECT_EQ(framesOver(2), 0u);
  pacer.setShown(true);
  EXPECT_EQ(framesOver(1), 1u);
}

TEST_F(FramePacerTest, TheBudgetsScaleReachesTheSurfacesFromTheirNextFrame) {
  // A budget no frame fits in: the scale goes to the surface's floor first.
  budget.setBudget(1e-6);
  auto surface = SurfaceLayer::make();
  surface->setFrame({0, 0, 64, 48});
  surface->setScaleFloor(0.25);
  display->content()->addSublayer(surface);
  for (int i = 0; i < 40 && budget.renderScale(id) == 1; i++) {
    surface->commitFrame();
    run(0.25);
  }
  EXPECT_EQ(budget.renderScale(id), 0.25);
  EXPECT_EQ(pacer.pace().renderScale, 0.25);
  // The rate went down too; the scene's next frame is encoded at the new scale.
  run(1.0 / budget.rateLimit(id));
  surface->commitFrame();
  run(1.0 / budget.rateLimit(id));
  EXPECT_EQ(surface->budgetScale(), 0.25);
  EXPECT_EQ(surface->committedBudgetScale(), 0.25);
  EXPECT_EQ(surface->committedPixelSize(1), (PixelSize{16, 12}));
  // No limit: its own scale again with the next frame.
  budget.setBudget(0);
  surface->commitFrame();
  run(0.5);
  EXPECT_EQ(surface->budgetScale(), 1);
}

}  // namespace
}  // namespace pg::testing
