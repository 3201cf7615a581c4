#include "platform/compositor/render_thread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/compositor/layer_recorder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/gpu/timing_sink.h"
#include "platform/layers/surface_layer.h"
#include "platform/time/run_loop.h"
#include "testing/fill_shader.h"

// The render thread with offscreen windows: frames recorded on this thread are
// drawn on that one, the main thread never waits, and what it shows is the last
// frame handed over. Run under ThreadSanitizer too (PG_TSAN).
namespace pg::testing {
namespace {

using Colour = testing::FillColour;
using testing::kFillFs;
using testing::kFillVs;

using Shown = std::shared_ptr<std::pair<std::mutex, Image>>;

// Draws into a target made on the render thread and keeps the last picture. One
// that `scales` stands for a window system that scales a smaller buffer up to the
// window: its target has the size last asked for.
class OffscreenSink : public FrameSink {
 public:
  OffscreenSink(gpu::Device& device, int w, int h, Shown shown, bool scales = false)
      : device_(device),
        w_(w),
        h_(h),
        wantW_(w),
        wantH_(h),
        scales_(scales),
        shown_(std::move(shown)) {}
  bool scaleFrom(int width, int height) override {
    if (!scales_) return false;
    wantW_ = width > 0 ? width : w_;
    wantH_ = height > 0 ? height : h_;
    return true;
  }
  bool makeCurrent() override {
    if (!target_.ok() || target_.width() != wantW_ || target_.height() != wantH_)
      target_ = gpu::RenderTarget(device_, wantW_, wantH_);
    return target_.ok() && device_.makeCurrent();
  }
  uint32_t framebuffer() override { return target_.framebuffer(); }
  bool present(const DrawList::Clip*) override {
    Image img = target_.readPixels();
    std::lock_guard lock(shown_->first);
    shown_->second = std::move(img);
    return true;
  }

 private:
  gpu::Device& device_;
  int w_, h_, wantW_, wantH_;
  bool scales_;
  gpu::RenderTarget target_;
  Shown shown_;
};

RenderThread::SinkFactory offscreen(int w, int h, Shown shown, bool scales = false) {
  return [=](gpu::Device& device) {
    return std::make_unique<OffscreenSink>(device, w, h, shown, scales);
  };
}

// A root of w x h points holding one surface that fills it with one colour.
std::pair<std::shared_ptr<Layer>, std::shared_ptr<SurfaceLayer>> fillTree(double w, double h) {
  auto root = Layer::make();
  root->setFrame({0, 0, w, h});
  auto surface = SurfaceLayer::make();
  surface->setFrame({0, 0, w, h});
  auto res = std::make_shared<gpu::SurfaceResources>("fill");
  res->addPipeline({{kFillVs}, {kFillFs}, gpu::Blend::none, 0});
  surface->setResources(res);
  root->addSublayer(surface);
  return {root, surface};
}

// One frame of the fill in `colour`, handed over and drawn.
void drawFill(RenderThread& rt, RenderThread::WindowId id, LayerRecorder& recorder, Layer& root,
              SurfaceLayer& surface, const Colour& colour, double now) {
  auto& f = surface.beginFrame();
  f.setUniforms(colour);
  f.drawFullScreen(0);
  surface.commitFrame();
  DrawList* list = rt.beginFrame(id);
  ASSERT_NE(list, nullptr);
  const Rect b = root.bounds();
  recorder.record(root, 1, int(b.width), int(b.height), now, *list);
  rt.submit(id, list);
  rt.waitIdle();
}

TEST(RenderThread, FramesRecordedHereAreDrawnThereAndTheLastOneIsShown) {
  RenderThread rt;
  ASSERT_TRUE(rt.ok()) << "no GL context on the render thread";
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto id = rt.addWindow(offscreen(32, 16, shown));

  auto [root, surface] = fillTree(32, 16);

  LayerRecorder compositor;
  int recorded = 0;
  // As fast as this thread can: most frames find the render thread busy and
  // replace the one waiting; none is queued behind another, and none blocks.
  for (int i = 0; i < 200; i++) {
    auto& f = surface->beginFrame();
    f.setUniforms(Colour{{float(i % 2), 0, float(1 - i % 2), 1}});
    f.drawFullScreen(0);
    surface->commitFrame();
    DrawList* list = rt.beginFrame(id);
    ASSERT_NE(list, nullptr) << "a list is always free or replaceable";
    compositor.record(*root, 1, 32, 16, i, *list);
    rt.submit(id, list);
    recorded++;
  }
  // Last: solid green.
  auto& f = surface->beginFrame();
  f.setUniforms(Colour{{0, 1, 0, 1}});
  f.drawFullScreen(0);
  surface->commitFrame();
  DrawList* last = rt.beginFrame(id);
  ASSERT_NE(last, nullptr);
  compositor.record(*root, 1, 32, 16, 999, *last);
  rt.submit(id, last);
  rt.waitIdle();

  const uint64_t presented = rt.framesPresented(id), skipped = rt.framesSkipped(id);
  EXPECT_GE(presented, 1u);
  EXPECT_EQ(presented + skipped, uint64_t(recorded + 1)) << "every frame drawn or replaced";
  std::lock_guard lock(shown->first);
  ASSERT_EQ(shown->second.width, 32);
  const uint8_t* p = &shown->second.rgba[(8 * 32 + 16) * 4];
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 255, 0, 255}));
  rt.removeWindow(id);
  EXPECT_EQ(rt.beginFrame(id), nullptr) << "a removed window takes no frames";
}

// Making a sink can take a round trip to the window server: meanwhile the main
// thread goes on adding windows and handing over frames, as nothing it takes is
// held while a sink is made.
TEST(RenderThread, TheMainThreadGoesOnWhileASinkIsMade) {
  RenderThread rt;
  ASSERT_TRUE(rt.ok());
  std::promise<void> making, wentOn;
  auto makingNow = making.get_future();
  auto mainWentOn = wentOn.get_future();
  bool sawMainGoOn = false;
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto slow = rt.addWindow([&, make = offscreen(8, 8, shown)](gpu::Device& device) {
    making.set_value();
    // Bounded only so that a main thread stuck behind the factory fails the test
    // instead of hanging the run.
    sawMainGoOn = mainWentOn.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    return make(device);
  });
  makingNow.wait();
  const auto other =
      rt.addWindow(offscreen(8, 8, std::make_shared<std::pair<std::mutex, Image>>()));
  auto root = Layer::make();
  root->setFrame({0, 0, 8, 8});
  DrawList* list = rt.beginFrame(other);
  ASSERT_NE(list, nullptr);
  LayerRecorder().record(*root, 1, 8, 8, 0, *list);
  rt.submit(other, list);
  wentOn.set_value();
  rt.waitIdle();
  EXPECT_TRUE(sawMainGoOn);
  EXPECT_EQ(rt.framesPresented(other), 1u);
  rt.removeWindow(slow);
  rt.removeWindow(other);
}

TEST(RenderThread, TheLastFrameIsKeptForAStill) {
  RenderThread rt;
  ASSERT_TRUE(rt.ok()) << "no GL context on the render thread";
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto id = rt.addWindow(offscreen(32, 16, shown));
  EXPECT_TRUE(rt.lastFrame(id, std::chrono::seconds(30)).empty()) << "nothing drawn yet";

  auto [root, surface] = fillTree(32, 16);
  LayerRecorder recorder;
  for (float red : {1.0f, 0.0f})
    ASSERT_NO_FATAL_FAILURE(
        drawFill(rt, id, recorder, *root, *surface, Colour{{red, 1 - red, 0, 1}}, red));
  const Image still = rt.lastFrame(id, std::chrono::seconds(30));
  ASSERT_EQ(still.width, 32);
  ASSERT_EQ(still.height, 16);
  const uint8_t* p = still.pixel(5, 3);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 255, 0, 255}))
      << "the last frame, not an earlier one";
  rt.removeWindow(id);
  EXPECT_TRUE(rt.lastFrame(id, std::chrono::seconds(1)).empty()) << "a removed window has none";
}

TEST(RenderThread, AnExposedWindowIsShownAgainFromItsPictureWithoutANewFrame) {
  RenderThread rt;
  ASSERT_TRUE(rt.ok()) << "no GL context on the render thread";
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto id = rt.addWindow(offscreen(32, 16, shown));
  rt.represent(id);  // nothing kept yet: nothing to show
  EXPECT_TRUE(rt.lastFrame(id, std::chrono::seconds(30)).empty());
  {
    std::lock_guard lock(shown->first);
    EXPECT_TRUE(shown->second.empty());
  }
  auto [root, surface] = fillTree(32, 16);
  auto& f = surface->beginFrame();
  f.setUniforms(Colour{{0, 0, 1, 1}});
  f.drawFullScreen(0);
  surface->commitFrame();
  LayerRecorder recorder;
  DrawList* list = rt.beginFrame(id);
  ASSERT_NE(list, nullptr);
  recorder.record(*root, 1, 32, 16, 0, *list);
  rt.submit(id, list);
  rt.waitIdle();
  {
    std::lock_guard lock(shown->first);
    shown->second = Image();  // what the window system lost
  }
  rt.represent(id);
  rt.lastFrame(id, std::chrono::seconds(30));  // the render thread has been round since
  std::lock_guard lock(shown->first);
  ASSERT_EQ(shown->second.width, 32);
  const uint8_t* p = shown->second.pixel(20, 10);
  EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 255, 255}));
  EXPECT_EQ(rt.framesPresented(id), 1u) << "shown again, not a new frame";
  rt.removeWindow(id);
}

TEST(RenderThread, ASceneAloneGoesOutAtItsOwnSizeWhereTheWindowSystemScales) {
  RenderThread rt;
  ASSERT_TRUE(rt.ok()) << "no GL context on the render thread";
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto id = rt.addWindow(offscreen(64, 32, shown, true));
  auto [root, surface] = fillTree(64, 32);
  surface->setRenderScale(0.5);
  auto badge = Layer::make();
  badge->setFrame({0, 0, 16, 8});
  badge->setBackgroundColor({1, 0, 0, 1});
  LayerRecorder recorder;
  auto px = [](const Image& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  const std::array<int, 4> green{0, 255, 0, 255}, blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  struct Step {
    bool badge;
    float blue;
    int shownWidth;
  };
  // Alone; with a layer over it (then the window's size, drawn whole although the
  // kept picture went unused); alone again.
  for (const Step& step : {Step{false, 0, 32}, Step{true, 1, 64}, Step{false, 0, 32}}) {
    SCOPED_TRACE(step.shownWidth);
    if (step.badge)
      root->addSublayer(badge);
    else
      badge->removeFromSuperlayer();
    ASSERT_NO_FATAL_FAILURE(drawFill(rt, id, recorder, *root, *surface,
                                     Colour{{0, 1 - step.blue, step.blue, 1}}, step.blue));
    const std::array<int, 4> want = step.blue > 0 ? blue : green;
    {
      std::lock_guard lock(shown->first);
      ASSERT_EQ(shown->second.width, step.shownWidth);
      EXPECT_EQ(px(shown->second, step.shownWidth - 2, 2), want);
    }
    const Image still = rt.lastFrame(id, std::chrono::seconds(30));
    ASSERT_EQ(still.width, 64) << "a still has the window's size";
    ASSERT_EQ(still.height, 32);
    EXPECT_EQ(px(still, 60, 2), want);
    // Layers count from the bottom left; the still's first row is the top.
    EXPECT_EQ(px(still, 4, 29), step.badge ? red : want);
  }
  rt.removeWindow(id);
}

TEST(RenderThread, AWindowThatCannotBeDrawnIsDroppedOnceAndTheOthersGoOn) {
  struct Broken : FrameSink {
    bool makeCurrent() override { return false; }
    bool present(const DrawList::Clip*) override { return false; }
  };
  RenderThread rt;
  ASSERT_TRUE(rt.ok());
  const auto bad = rt.addWindow([](gpu::Device&) { return std::make_unique<Broken>(); });
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto good = rt.addWindow(offscreen(8, 8, shown));
  auto root = Layer::make();
  root->setFrame({0, 0, 8, 8});
  root->setBackgroundColor({1, 0, 0, 1});
  LayerRecorder compositor;
  for (auto id : {bad, good}) {
    DrawList* list = rt.beginFrame(id);
    ASSERT_NE(list, nullptr);
    compositor.record(*root, 1, 8, 8, 0, *list);
    rt.submit(id, list);
  }
  rt.waitIdle();
  EXPECT_EQ(rt.framesPresented(bad), 0u);
  EXPECT_EQ(rt.beginFrame(bad), nullptr) << "no more frames for a dead window";
  EXPECT_EQ(rt.framesPresented(good), 1u);
  rt.removeWindow(bad);
  rt.removeWindow(good);
}

TEST(RenderThread, GpuTimesReachTheMainThreadOnlyThroughItsLoop) {
  RenderThread rt;
  ASSERT_TRUE(rt.ok());
  auto shown = std::make_shared<std::pair<std::mutex, Image>>();
  const auto id = rt.addWindow(offscreen(16, 16, shown));
  VirtualRunLoop loop;
  const auto mainThread = std::this_thread::get_id();
  // Plain fields, read by this thread between frames: a delivery from the render
  // thread would be a race (and fails the thread check in any build).
  long frames = 0;
  double seconds = 0;
  int deliveries = 0;
  auto sink = gpu::TimingSink::make(loop, [&](double s, long n) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    frames += n;
    seconds += s;
    deliveries++;
  });

  auto root = Layer::make();
  root->setFrame({0, 0, 16, 16});
  auto surface = SurfaceLayer::make();
  surface->setFrame({0, 0, 16, 16});
  auto res = std::make_shared<gpu::SurfaceResources>("timed");
  res->addPipeline({{kFillVs}, {kFillFs}, gpu::Blend::none, 0});
  res->setTimingSink(sink);
  surface->setResources(res);
  root->addSublayer(surface);
  LayerRecorder compositor;
  // One frame at a time: each measured frame reads the times of earlier ones.
  auto drawOne = [&](int i) {
    auto& f = surface->beginFrame();
    f.setUniforms(Colour{{float(i % 2), 0, 0, 1}});
    f.drawFullScreen(0);
    surface->commitFrame();
    DrawList* list = rt.beginFrame(id);
    ASSERT_NE(list, nullptr);
    compositor.record(*root, 1, 16, 16, i, *list);
    rt.submit(id, list);
    rt.waitIdle();
  };
  constexpr int kFrames = 12;
  for (int i = 0; i < kFrames; i++) drawOne(i);
  EXPECT_EQ(deliveries, 0) << "nothing arrives until the main loop turns";

  loop.advance(0);
  EXPECT_EQ(deliveries, 1) << "one hand-over for all the frames read meanwhile";
  EXPECT_GT(frames, 0) << "the driver answered no timer query";
  EXPECT_LE(frames, kFrames);
  EXPECT_GE(seconds, 0.0);

  // Once its receiver closes it, frames still read are dropped.
  sink->close();
  const long before = frames;
  for (int i = 0; i < 4; i++) drawOne(kFrames + i);
  loop.advance(0);
  EXPECT_EQ(frames, before);
  rt.removeWindow(id);
}

// The window methods belong to the thread that made the render thread; one called
// from the render thread (here from a sink factory, which runs there) stops the
// program before it can race.
TEST(RenderThreadDeathTest, AMainThreadMethodCalledFromTheRenderThreadFails) {
  if (!PG_THREAD_CHECKS_ON) GTEST_SKIP() << "thread checks are compiled out in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        RenderThread rt;
        if (!rt.ok()) std::abort();  // no context: the factory would never run
        std::promise<void> ran;
        rt.addWindow([&](gpu::Device&) -> std::unique_ptr<FrameSink> {
          rt.failed(1);
          ran.set_value();
          return nullptr;
        });
        ran.get_future().wait();
      },
      "RenderThread::failed.* called on thread [0-9a-f]+, but it belongs to thread");
}

}  // namespace
}  // namespace pg::testing
