#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gpu/device.h"
#include "platform/image/image.h"

namespace pg::gpu {

// Every GPU test needs a device; without one they fail loudly rather than skip.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok()) << "no EGL/OpenGL 3.3 core context";
    ASSERT_TRUE(device.makeCurrent());
    // Start each test with an empty error queue so a check of glGetError() is its own.
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  Device device;
};

// Writes a sample for a person to look at; the folder survives the test run.
inline std::filesystem::path samplePath(const std::string& name) {
  auto dir = std::filesystem::path(PG_BINARY_DIR) / "test-output" / "gpu";
  std::filesystem::create_directories(dir);
  return dir / name;
}

}  // namespace pg::gpu
