// What handing a frame to Plasma's wallpaper plugin adds to the frame's cost: the
// aurora at 1280 × 800 points drawn into a screen-sized target (what the program's
// own window draws before its swap) against the same frame plus the hand-over:
// the program's side (read back into a sealed shared buffer, announced over a
// SOCK_SEQPACKET socket) and, with it, plasmashell's (the upload from that buffer
// into a texture, as the plugin does). The baseline leaves out the window's own
// swap, which on a software driver is a copy of the same size, so both ratios are
// upper bounds. Every frame ends in glFinish so a software rasteriser's work is
// inside the measured time.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

#include "desktop/plasma/frame_channel.h"
#include "platform/compositor/compositor.h"
#include "platform/gpu/device.h"
#include "platform/gpu/render_target.h"
#include "platform/time/run_loop.h"
#include "scenes/display.h"
#include "scenes/shader/aurora_scene.h"
#include "testing/scene_services.h"

namespace pg {
namespace {

constexpr double kWidth = 1280, kHeight = 800;
constexpr int kFrames = 6;

struct Env {
  gpu::Device device;  // first: what is drawn with it goes before it
  VirtualRunLoop loop;
  testing::TestSceneServices services{loop};
};

double secondsPerFrame(const std::function<void()>& frame) {
  frame();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFrames; i++) frame();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

void BM_PlasmaHandover(benchmark::State& state) {
  Env env;
  Display display({kWidth, kHeight, 1, 0, "bench"}, env.loop);
  display.scene = makeAuroraScene(display, env.services, [] { return true; });
  Compositor compositor(env.device);
  gpu::RenderTarget screen{env.device, int(kWidth), int(kHeight)};
  std::string why;
  const size_t stride = size_t(kWidth) * 4;
  plasma::SharedBuffer buffer = plasma::SharedBuffer::create(stride * size_t(kHeight), why);
  int pair[2];
  if (!compositor.ok() || !screen.ok() || !buffer ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, pair) != 0) {
    state.SkipWithError("no GPU or no shared memory");
    return;
  }
  plasma::Fd program(pair[0]), plugin(pair[1]);
  GLuint texture = 0;  // the plugin's
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, int(kWidth), int(kHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  env.device.state().invalidate();

  auto draw = [&] {
    env.loop.advance(1.0 / 15);
    compositor.draw(*display.content(), display.scale(), screen, env.loop.now());
  };
  // The program's side: read back, announce.
  auto handOver = [&] {
    env.device.state().bindFramebuffer(screen.framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, int(kWidth), int(kHeight), GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    plasma::sendMessage(program.get(), plasma::makeMessage(plasma::Kind::kFrame));
    plasma::Message m;
    plasma::Fd fds[plasma::kBufferCount];
    plasma::receiveMessage(plugin.get(), m, fds, why);
  };
  // plasmashell's side: the upload into its own texture.
  auto upload = [&] {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, int(kWidth), int(kHeight), GL_RGBA, GL_UNSIGNED_BYTE,
                    buffer.data());
    env.device.state().invalidate();
  };
  double base = 0, handed = 0, shown = 0;
  for (auto _ : state) {
    base = secondsPerFrame([&] {
      draw();
      glFinish();
    });
    handed = secondsPerFrame([&] {
      draw();
      handOver();
      glFinish();
    });
    shown = secondsPerFrame([&] {
      draw();
      handOver();
      upload();
      glFinish();
    });
  }
  glDeleteTextures(1, &texture);
  state.counters["own_window_ms"] = base * 1000;
  state.counters["program_side_ms"] = handed * 1000;
  state.counters["with_upload_ms"] = shown * 1000;
  // In the program's process (what its frame budget sees), and in all.
  state.counters["program_added_pct"] = (handed / base - 1) * 100;
  state.counters["total_added_pct"] = (shown / base - 1) * 100;
  display.scene.reset();
  display.clear();
}

BENCHMARK(BM_PlasmaHandover)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace pg

BENCHMARK_MAIN();
