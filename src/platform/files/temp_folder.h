#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace pg {

// A fresh private folder (mkdtemp, mode 0700) named "<prefix>XXXXXX" in `base`
// when that is an absolute folder, else in /tmp; none, with `error` set, when
// neither will do. Only a folder made here is ever ours to remove.
std::optional<std::filesystem::path> makeTempFolder(const std::string& base,
                                                    const std::string& prefix, std::string& error);

}  // namespace pg
