/*
 * Runs a real RenderThread over a small layer tree and plays the plugin's part by calling the
 * FrameExchange directly. The fixture publishes a buffer set and adds a window whose sink shares
 * that exchange; draw() then sends one flat-coloured frame through and waits for it. A test next
 * calls takeReady() to learn which buffers were filled, which also makes them the plugin's until
 * release() hands them back.
 */
#include "desktop/plasma/shared_frame_sink.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "platform/compositor/layer_recorder.h"
#include "platform/layers/surface_layer.h"
#include "testing/fill_shader.h"

// The render thread drawing a Plasma screen's frames offscreen and reading them
// back into the shared buffers the plugin maps: the pixels arrive, a buffer the
// plugin holds is never written, and a frame with no free buffer is skipped.
namespace pg::plasma {
namespace {

using Colour = testing::FillColour;
using testing::kFillFs;
using testing::kFillVs;

class SharedFrameSinkTest : public ::testing::Test {
 protected:
  static constexpr int kW = 32, kH = 16;
  void SetUp() override {
    ASSERT_TRUE(rt.ok()) << "no GL context on the render thread";
    std::string why;
    auto set = exchange->make(kW, kH, why);
    ASSERT_TRUE(set) << why;
    exchange->publish(set);
    id = rt.addWindow([e = exchange](gpu::Device& device) -> std::unique_ptr<FrameSink> {
      return std::make_unique<SharedFrameSink>(device, e);
    });
    root->setFrame({0, 0, kW, kH});
    surface->setFrame({0, 0, kW, kH});
    auto res = std::make_shared<gpu::SurfaceResources>("fill");
    res->addPipeline({{kFillVs}, {kFillFs}, gpu::Blend::none, 0});
    surface->setResources(res);
    root->addSublayer(surface);
  }
  void TearDown() override { rt.removeWindow(id); }

  void draw(std::array<float, 4> colour, double t) {
    auto& f = surface->beginFrame();
    f.setUniforms(Colour{{colour[0], colour[1], colour[2], colour[3]}});
    f.drawFullScreen(0);
    surface->commitFrame();
    DrawList* list = rt.beginFrame(id);
    ASSERT_NE(list, nullptr);
    recorder.record(*root, 1, kW, kH, t, *list);
    rt.submit(id, list);
    // Without this wait the test could look at the exchange before the render thread had finished
    // the frame.
    rt.waitIdle();
  }
  std::array<int, 4> pixel(int index, int x, int y) const {
    const auto set = exchange->current();
    // Rows are stride bytes apart, so pixel (16, 8) starts at 8 * stride + 64. A set must be
    // published, and x and y must lie inside it.
    const uint8_t* p = set->memory[index].data() + size_t(y) * set->stride + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  // Declared before the exchange and the render thread because members are destroyed in reverse:
  // the thread goes first, while the counter raised by the callback still exists.
  std::atomic<int> finished{0};
  std::shared_ptr<FrameExchange> exchange = std::make_shared<FrameExchange>([this] { finished++; });
  RenderThread rt;
  RenderThread::WindowId id = 0;
  std::shared_ptr<Layer> root = Layer::make();
  std::shared_ptr<SurfaceLayer> surface = SurfaceLayer::make();
  LayerRecorder recorder;
};

TEST_F(SharedFrameSinkTest, FramesLandInTheSharedBuffersAndHeldOnesAreNeverWritten) {
  draw({0, 1, 0, 1}, 1);
  EXPECT_EQ(finished.load(), 1);
  std::vector<int> ready = exchange->takeReady();
  ASSERT_EQ(ready, std::vector<int>{0});
  EXPECT_EQ(pixel(0, 16, 8), (std::array<int, 4>{0, 255, 0, 255}));

  // Buffer 0 is the plugin's now: the next frame goes into buffer 1.
  draw({1, 0, 0, 1}, 2);
  ready = exchange->takeReady();
  ASSERT_EQ(ready, std::vector<int>{1});
  EXPECT_EQ(pixel(1, 3, 3), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(0, 16, 8), (std::array<int, 4>{0, 255, 0, 255})) << "held buffer untouched";

  // Both held: the frame is skipped, and says so, until one comes back.
  draw({0, 0, 1, 1}, 3);
  EXPECT_TRUE(exchange->starved());
  EXPECT_TRUE(exchange->takeReady().empty());
  // A release naming another generation is refused; the matching one frees buffer 0 and ends the
  // starvation.
  EXPECT_FALSE(exchange->release(exchange->current()->generation + 1, 0)) << "old generation";
  EXPECT_TRUE(exchange->release(exchange->current()->generation, 0));
  EXPECT_FALSE(exchange->starved());
  draw({0, 0, 1, 1}, 4);
  // Only buffer 0 is listed: frame 3 was dropped rather than queued, and buffer 1 is still held.
  ASSERT_EQ(exchange->takeReady(), std::vector<int>{0});
  EXPECT_EQ(pixel(0, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(SharedFrameSinkTest, WithoutBuffersFramesAreSkippedNotFailed) {
  exchange->publish(nullptr);
  draw({0, 1, 0, 1}, 1);
  EXPECT_FALSE(rt.failed(id));
  EXPECT_TRUE(exchange->takeReady().empty());
  std::string why;
  // Both ends of the range are tried: a side of 0 and one past kMaxSide give no set.
  EXPECT_FALSE(exchange->make(0, 10, why));
  EXPECT_FALSE(exchange->make(kMaxSide + 1, 10, why));
}

}  // namespace
}  // namespace pg::plasma
