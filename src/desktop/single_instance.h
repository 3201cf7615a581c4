#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pg {

// One running copy per user: an exclusive flock on a file in $XDG_RUNTIME_DIR, or,
// when that is unset, an abstract Unix socket named after the user (nothing in a
// shared folder another user could plant or hold). Held until the process ends.
// A lock that another user holds is not ours and does not stop us.
class SingleInstance {
 public:
  // `lockFile` empty: the standard place. `user` is whose copy we are.
  explicit SingleInstance(std::filesystem::path lockFile = {}, uid_t user = ::getuid());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process holds the lock, or when no copy of ours can be told
  // apart: a lock that cannot be made at all counts as held (one log line), better
  // two copies than none.
  bool acquired() const { return acquired_; }
  // The lock file; empty when the abstract socket is used.
  const std::filesystem::path& path() const { return path_; }

  // The lock file in $XDG_RUNTIME_DIR; empty when that is unset or not absolute.
  static std::filesystem::path standardPath();
  // The abstract socket's name (without the leading NUL) for `user`.
  static std::string socketName(uid_t user);

 private:
  void lockFile(uid_t user);
  void bindSocket(uid_t user);

  std::filesystem::path path_;
  int fd_ = -1;
  bool acquired_ = false;
};

}  // namespace pg
