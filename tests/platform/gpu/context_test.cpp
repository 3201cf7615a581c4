/*
 * Checks the GL context the fixture's device provides, and the render target drawn into and read
 * back through it. The fixture makes the context current and empties the error queue before each
 * test, so a test can call GL directly. Pictures are checked pixel by pixel against clear colours.
 */
#include <gtest/gtest.h>

#include "gpu_test_util.h"
#include "platform/gpu/context.h"
#include "platform/gpu/gl_state.h"
#include "platform/gpu/render_target.h"
#include "testing/temp_dir.h"

namespace pg::gpu {
namespace {

using ContextTest = GpuTest;

TEST_F(ContextTest, IsOpenGl33Core) {
  auto& context = device.context();
  EXPECT_FALSE(context.renderer().empty());
  GLint major = 0, minor = 0, mask = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  // Folds the version into one number, so 3.3 gives 33 and 4.0 gives 40, which passes although its
  // minor part is below 3.
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_TRUE(context.isCurrent());
  EXPECT_FALSE(context.hasExtension("GL_NO_such_extension"));
}

TEST_F(ContextTest, ClearColourReadsBack) {
  RenderTarget target(device, 7, 5);
  ASSERT_TRUE(target.ok());
  target.bind();
  // Chosen to land on whole bytes: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, so the
  // comparison can be exact.
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  Image image = target.readPixels();
  ASSERT_EQ(image.width, 7);
  ASSERT_EQ(image.height, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint8_t* p = image.pixel(x, y);
      EXPECT_EQ(p[0], 51);
      EXPECT_EQ(p[1], 102);
      EXPECT_EQ(p[2], 153);
      EXPECT_EQ(p[3], 255);
    }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ContextTest, ReadPixelsPutsTheTopRowFirst) {
  RenderTarget target(device, 4, 6);
  ASSERT_TRUE(target.ok());
  target.bind();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // glClear respects the scissor box, so the second clear paints only part of the blue target.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 4, 4, 2);  // GL rows 4 and 5: the top of the picture
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  Image image = target.readPixels();
  ASSERT_EQ(image.height, 6);
  for (int y = 0; y < 6; ++y) {
    bool red = y < 2;
    EXPECT_EQ(image.pixel(1, y)[0], red ? 255 : 0) << "row " << y;
    EXPECT_EQ(image.pixel(1, y)[2], red ? 0 : 255) << "row " << y;
  }
}

TEST_F(ContextTest, ImpossibleTargetsAreRefusedWithALogLine) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {maxSize + 1, 4}}) {
    // A fresh capture on each pass counts the lines of one size alone. The count also covers
    // readPixels on the failed target, which must not add a second line.
    testing::LogCapture log;
    RenderTarget target(device, w, h);
    EXPECT_FALSE(target.ok());
    EXPECT_TRUE(target.readPixels().empty());
    EXPECT_EQ(log.lines().size(), 1u) << w << "x" << h;
  }
}

}  // namespace
}  // namespace pg::gpu
