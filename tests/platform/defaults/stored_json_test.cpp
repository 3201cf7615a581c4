/*
 * Feeds hand-written texts to readStoredJson and checks which values survive, how many were
 * dropped and when the whole text is refused. A successful read carries a value, a refused one a
 * problem text instead. The last test sends a value through storedJsonText and back to show that
 * saving loses nothing.
 */
#include "platform/defaults/stored_json.h"

#include <gtest/gtest.h>

#include <string>

namespace pg {
namespace {
using nlohmann::json;

std::string nested(size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(StoredJson, OneValueThatCannotBeHeldCostsThatValue) {
  struct Case {
    std::string name;
    std::string text;
    // A value dropped under a key takes the key with it; one dropped in an array leaves null, so
    // [1, -1E+999, 3] keeps its 3 at index 2.
    json expected;  // discarded: nothing read
    // Counts the outermost loss: a list dropped for its depth takes the bad number inside it
    // along, and the two count as one.
    size_t dropped;
  };
  // Null could not mark a refused text, since it is a legitimate result inside arrays.
  const json none(json::value_t::discarded);
  const Case cases[] = {
      {"sound", R"({"a": [1, 2.5, {"b": "1e400"}], "c": -3})",
       json{{"a", {1, 2.5, {{"b", "1e400"}}}}, {"c", -3}}, 0},
      {"out of range at the top", R"({"gardenPoints": 1234, "frameBudget": 1e400})",
       json{{"gardenPoints", 1234}}, 1},
      {"out of range inside", R"({"a": [1, -1E+999, 3], "b": true})",
       json{{"a", {1, nullptr, 3}}, {"b", true}}, 1},
      {"an integer of 400 digits", "{\"a\": " + std::string(400, '9') + ", \"b\": 2}",
       json{{"b", 2}}, 1},
      {"NaN and Infinity", R"({"a": NaN, "b": [-Infinity], "c": "NaN"})",
       json{{"b", {nullptr}}, {"c", "NaN"}}, 2},
      {"nested too deep under a key",
       "{\"x\": " + nested(100000) + ", \"mode\": \"stars\", \"y\": " + nested(63) + "}",
       json{{"mode", "stars"}, {"y", json::parse(nested(63))}}, 1},
      {"a drop inside a value dropped whole", "{\"x\": [1e400, " + nested(70) + "], \"k\": 1}",
       json{{"k", 1}}, 1},
      {"nested too deep as a whole", nested(100000), none, 0},
      {"a bad word", R"({"a": nope})", none, 0},
      {"not closed", "{\"x\": " + std::string(100000, '['), none, 0},
      {"brackets inside strings count for nothing", "{\"s\": \"" + std::string(1000, '[') + "\"}",
       json{{"s", std::string(1000, '[')}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredJson read = readStoredJson(c.text);
    if (c.expected.is_discarded()) {
      EXPECT_FALSE(read.value);
      EXPECT_FALSE(read.problem.empty());
    } else {
      // ASSERT leaves the test here, because the next line dereferences the value.
      ASSERT_TRUE(read.value) << read.problem;
      EXPECT_EQ(*read.value, c.expected);
    }
    EXPECT_EQ(read.dropped.size(), c.dropped);
  }
}

TEST(StoredJson, TextPastTheSizeLimitIsRefused) {
  const StoredJson read =
      readStoredJson(R"({"a": "0123456789"})", {.maxDepth = 64, .maxBytes = 10});
  EXPECT_FALSE(read.value);
  EXPECT_EQ(read.problem, "larger than 10 bytes");
}

// Written compact below the top level, so saving a value never adds more than a
// line's indent to what was read, however deep it is.
TEST(StoredJson, StoredTextNeverGrowsWithNesting) {
  // 63 arrays inside one object make 64 levels. The text grows from 133 to 139 bytes, all of it
  // layout at the top level.
  const std::string deep = "{\"x\":" + nested(63) + "}";
  const StoredJson read = readStoredJson(deep);
  ASSERT_TRUE(read.value);
  const std::string text = storedJsonText(*read.value);
  EXPECT_EQ(text, "{\n  \"x\": " + nested(63) + "\n}\n");
  EXPECT_EQ(*readStoredJson(text).value, *read.value);
  EXPECT_EQ(storedJsonText(json::object()), "{}\n");
}

}  // namespace
}  // namespace pg
