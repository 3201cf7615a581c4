#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment/environment.h"

namespace pg {

// One running copy per user: an exclusive flock on a file in $XDG_RUNTIME_DIR, or,
// when that is unset or unusable, an abstract Unix socket named after the user
// (nothing in a shared folder another user could plant or hold); the holder of the
// file lock takes the socket too where it is free, so a copy started with a broken
// runtime folder still finds it. Held until the process ends. A lock that another
// user holds is not ours and does not stop us.
class SingleInstance {
 public:
  // `lockFile` empty: the socket alone. `user` is whose copy we are. `socket`
  // empty: socketName(user) (tests name one of their own).
  explicit SingleInstance(std::filesystem::path lockFile = {}, uid_t user = ::getuid(),
                          std::string socket = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process holds the lock, or when no lock can be made at all
  // (the socket name held by another user, one log line): better two copies than none.
  bool acquired() const { return acquired_; }
  // The lock file; empty when the abstract socket is used.
  const std::filesystem::path& path() const { return path_; }

  // The lock file in $XDG_RUNTIME_DIR; empty when that is unset or not absolute.
  static std::filesystem::path standardPath(const Environment& environment);
  // The abstract socket's name (without the leading NUL) for `user` and the folder
  // of the settings two copies would fight over (so sessions of one user with
  // settings apart, as the tests run them, stay apart).
  static std::string socketName(uid_t user, const std::filesystem::path& settings = {});

 private:
  void lockFile(uid_t user);
  void bindSocket(uid_t user);
  int listenOn() const;                 // a listening socket on socket_, or -1 (errno set)
  std::optional<uid_t> holder() const;  // who listens on socket_, when we can ask

  std::filesystem::path path_;
  std::string socket_;
  int fd_ = -1;
  int socketFd_ = -1;
  bool acquired_ = false;
};

}  // namespace pg
