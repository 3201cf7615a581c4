/*
 * Checks that magnifying a low-resolution surface on the CPU gives nearly the same picture as on
 * the GPU, and that the CPU path is taken just where expected. Each case becomes a layer tree,
 * which is recorded into a draw list and executed once per magnifier. Both ways of getting a frame
 * out are covered: the kept picture and a plain render target.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compositor_test_util.h"
#include "platform/compositor/compositor_gl.h"
#include "platform/compositor/draw_list.h"
#include "platform/compositor/layer_recorder.h"
#include "platform/layers/surface_layer.h"
#include "platform/layers/text_layer.h"

namespace pg::testing {
namespace {

using Magnify = CompositorGl::Magnify;

// Detail down to single pixels, so a magnification that samples differently shows.
std::shared_ptr<gpu::SurfaceResources> checks(float alpha) {
  auto res = std::make_shared<gpu::SurfaceResources>("checks");
  // Red ramps over 7 pixels, green over 5, and blue flips on each pixel. Alpha scales all four
  // channels, so the output is premultiplied, and without blending it replaces what the surface
  // held.
  res->addPipeline({{{"checks.vs", kFullScreenTriangleVs}},
                    {{"checks.fs",
                      "out vec4 c;\nvoid main() {\n"
                      "  vec2 f = gl_FragCoord.xy;\n"
                      "  c = vec4(fract(f.x / 7.0), fract(f.y / 5.0), mod(floor(f.x) + floor(f.y),"
                      " 2.0), 1.0) * " +
                          std::to_string(alpha) +
                          ";\n"
                          "}\n"}},
                    gpu::Blend::none,
                    0});
  return res;
}

struct Case {
  const char* name;
  bool backdrop;  // an opaque colour under the surface
  float alpha;    // the surface's own
  double scale;   // its render scale
  bool text;      // a text layer over it
  double inset;   // the surface's distance from the frame's edges
  bool expectCpu;
};

class SurfaceCoverTest : public CompositorTest {
 protected:
  std::shared_ptr<Layer> tree(const Case& c) {
    auto r = root(320, 180);
    if (c.backdrop) r->setBackgroundColor({0.1, 0.3, 0.6, 1});
    auto s = SurfaceLayer::make();
    s->setFrame({c.inset, c.inset, 320 - 2 * c.inset, 180 - 2 * c.inset});
    // At 0.45 a full-frame surface has about 144 × 81 pixels to stretch over 320 × 180.
    s->setRenderScale(c.scale);
    s->setResources(checks(c.alpha));
    // Index 0 is the one pipeline that checks() adds, so the resources must be set before this
    // frame is built.
    s->beginFrame().drawFullScreen(0);
    s->commitFrame();
    r->addSublayer(s);
    if (c.text) {
      auto t = TextLayer::make();
      t->setFrame({20, 20, 200, 40});
      t->setFontSize(18);
      t->setString("128 pts");
      r->addSublayer(t);
    }
    return r;
  }

  // The frame through a kept picture (as windows draw) or straight into a target.
  Image draw(Layer& r, Magnify magnify, bool retained, bool* cpu) {
    // A fresh compositor for each draw keeps the statistics and the kept picture of one run out of
    // the next.
    CompositorGl gl(device, true, magnify);
    LayerRecorder recorder;
    DrawList list;
    recorder.record(r, 1, 320, 180, 0, list);
    gpu::RenderTarget target(device, 320, 180);
    Image out;
    if (retained) {
      gl.execute(list, target.framebuffer(), true);
      out = gl.lastFrame();
    } else {
      gl.execute(list, target);
      out = target.readPixels();
    }
    *cpu = gl.stats().magnifiedOnCpu;
    return out;
  }
};

TEST_F(SurfaceCoverTest, CpuMagnificationMatchesTheGpusWhereverItIsTaken) {
  // The surface fills the frame in all cases but the last, where a 10 point margin must send the
  // work to the GPU even when the CPU is asked for.
  const Case cases[] = {
      {"bare", false, 1, 0.45, false, 0, true},
      {"backdrop", true, 1, 0.45, false, 0, true},
      {"translucent-over-backdrop", true, 0.5, 0.3, false, 0, true},
      {"translucent-alone", false, 0.5, 0.45, false, 0, true},
      {"text-over", true, 1, 0.45, true, 0, true},
      {"inset", true, 1, 0.45, false, 10, false},
  };
  for (const Case& c : cases) {
    for (bool retained : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (retained ? " retained" : " target"));
      auto r = tree(c);
      // Both flags start opposite to what a full-frame case expects, so a flag that draw() failed
      // to set would show.
      bool cpuOnGpu = true, cpuOnCpu = false;
      Image gpu = draw(*r, Magnify::gpu, retained, &cpuOnGpu);
      Image cpu = draw(*r, Magnify::cpu, retained, &cpuOnCpu);
      EXPECT_FALSE(cpuOnGpu);
      EXPECT_EQ(cpuOnCpu, c.expectCpu);
      ASSERT_FALSE(gpu.empty());
      const ImageDiff d = compareImages(gpu, cpu);
      EXPECT_TRUE(d.sameSize);
      EXPECT_LE(d.maxDiff, 2);
      EXPECT_LT(d.meanDiff, 0.5);
      // The file names do not tell the two modes apart, so only the target run writes them.
      if (!retained) {
        writePng(unpremultiplied(gpu), sample(std::string("cover-") + c.name + "-gpu.png"));
        writePng(unpremultiplied(cpu), sample(std::string("cover-") + c.name + "-cpu.png"));
      }
    }
  }
}

}  // namespace
}  // namespace pg::testing
