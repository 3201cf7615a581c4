#pragma once
#include <optional>
#include <string>
#include <vector>

namespace pg {

// What the shell tells the wallpaper about its screens. Main thread only.
class ShellReports {
 public:
  virtual ~ShellReports() = default;
  // The screen on `connector` is hidden for `reasons` (none: shown again). Why it
  // cannot be taken (an unknown screen or reason), or nothing when it was.
  virtual std::optional<std::string> setScreenHidden(const std::string& connector,
                                                     const std::vector<std::string>& reasons) = 0;
};

}  // namespace pg
