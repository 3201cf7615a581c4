#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/defaults/defaults.h"
#include "platform/gpu/device.h"
#include "platform/random/random.h"
#include "platform/time/run_loop.h"
#include "scenes/scene_services.h"
#include "scenes/shader/gpu_timing_log.h"
#include "testing/temp_dir.h"

namespace pg::testing {

// A virtual clock, a private settings store, a timing log for the displays that
// measure, and a GPU device.
// Without a context the tests fail loudly rather than skip.
class ShaderSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    ASSERT_TRUE(device.makeCurrent());
  }

  std::function<bool()> active() {
    return [this] { return activeNow; };
  }

  gpu::Device device;
  TempDir dir;
  VirtualRunLoop loop;
  Defaults defaults{dir / "defaults.json"};
  Random random{1};
  SceneServices services{loop, random, defaults};
  GpuTimingLog timing{loop, defaults, dir / "wallpaper-gpu.txt"};
  bool activeNow = true;
};

// Pictures for a person to look at; the folder survives the test run.
inline std::filesystem::path samplePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "scenes" / "shader";
  std::filesystem::create_directories(dir);
  return dir / name;
}

}  // namespace pg::testing
