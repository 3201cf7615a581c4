#include "platform/log/log.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace pg {
namespace {

// A value with a newline in it (a D-Bus mode name, a stored key) cannot start a
// line of its own that reads like the program's.
TEST(Log, ControlCharactersInAValueAreEscaped) {
  testing::LogCapture logs;
  log("control: unknown mode \"x\npellory-garden: forged\r\t\x1b[31m\x7f\"");
  ASSERT_EQ(logs.lines().size(), 1u);
  EXPECT_EQ(logs.lines()[0],
            "control: unknown mode \"x\\x0apellory-garden: forged\\x0d\\x09\\x1b[31m\\x7f\"");
  log("ünïcode stays as it is");
  EXPECT_EQ(logs.lines()[1], "ünïcode stays as it is");
}

}  // namespace
}  // namespace pg
