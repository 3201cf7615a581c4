#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pg {

// How deep and how large stored JSON may be. Nothing we write comes near either;
// past them the text is hostile or damaged, and reading or writing it back
// (serialising recurses) must not cost the stack or the disk.
struct StoredJsonLimits {
  size_t maxDepth = 64;
  size_t maxBytes = 16u << 20;
};

struct StoredJson {
  // The parsed text; none when it is no JSON at all, too large, or too deep as a whole.
  std::optional<nlohmann::json> value;
  // Why `value` is none, or empty.
  std::string problem;
  // What was read as null because it cannot be held: numbers out of range
  // (1e400), NaN and Infinity, values nested past the limit under a key of the
  // top-level object. One entry per value, as "key: why".
  std::vector<std::string> dropped;
};

// Reads stored JSON so that one value that cannot be held costs that value, not
// the whole text: such a value reads as null (a key of the top-level object whose
// whole value was dropped is removed).
StoredJson readStoredJson(std::string_view text, const StoredJsonLimits& limits = {});

// The text we store: the top-level members one per line, each value compact, so
// the file stays readable and never grows with the nesting of what it holds.
std::string storedJsonText(const nlohmann::json& value);

}  // namespace pg
