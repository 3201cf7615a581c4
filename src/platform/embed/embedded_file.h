#pragma once
#include <string_view>

namespace pg {

// A text file compiled into the program; `path` is relative to the source tree so
// that compiler messages can point back into it.
struct EmbeddedFile {
  std::string_view path;
  std::string_view text;
};

}  // namespace pg
