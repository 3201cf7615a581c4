/*
 * Tries the given base, then /tmp, and returns the first folder mkdtemp can create, gathering the
 * reason for each failed attempt into one error message.
 */
#include "platform/files/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

namespace pg {

std::optional<std::filesystem::path> makeTempFolder(const std::string& base,
                                                    const std::string& prefix, std::string& error) {
  std::string tried;
  for (const std::string& dir : {base, std::string("/tmp")}) {
    // An empty or relative base is passed over and adds nothing to the error text.
    if (dir.empty() || dir[0] != '/') continue;
    std::string name = (std::filesystem::path(dir) / (prefix + "XXXXXX")).string();
    if (::mkdtemp(name.data()) != nullptr) return std::filesystem::path(name);
    tried += (tried.empty() ? "" : "; ") + dir + ": " + std::strerror(errno);
  }
  error = "cannot make a temporary folder (" + (tried.empty() ? std::string("none") : tried) + ")";
  return std::nullopt;
}

}  // namespace pg
