#pragma once
#include <filesystem>

namespace pg {

// One running copy per user: an exclusive flock on a file in $XDG_RUNTIME_DIR
// (the temporary folder when that is unset), held until the process ends.
class SingleInstance {
 public:
  // `lockFile` empty: the standard place.
  explicit SingleInstance(std::filesystem::path lockFile = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process holds the lock. A lock file that cannot be opened at
  // all counts as held (one log line): better two copies than none.
  bool acquired() const { return acquired_; }
  const std::filesystem::path& path() const { return path_; }

  static std::filesystem::path standardPath();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool acquired_ = false;
};

}  // namespace pg
