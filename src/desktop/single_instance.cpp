#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log/log.h"

namespace pg {
namespace {

// The length has to be exact, since every byte within it belongs to an abstract name, trailing
// NULs too. For user 1000 the name has 19 bytes, so the length is 2 for the family, 1 for the
// leading NUL and 19, which makes 22.
sockaddr_un abstractAddress(const std::string& name, socklen_t& length) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // sun_path[0] stays NUL: the abstract namespace, gone with the process.
  std::memcpy(a.sun_path + 1, name.data(), std::min(name.size(), sizeof a.sun_path - 1));
  length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

}  // namespace

std::filesystem::path SingleInstance::standardPath(const Environment& environment) {
  if (environment.runtimeDir().empty()) return {};
  return environment.runtimeDir() / "pellory-garden.lock";
}

std::string SingleInstance::socketName(uid_t user, const std::filesystem::path& settings) {
  std::string name = "pellory-garden-" + std::to_string(user);
  if (settings.empty()) return name;
  // FNV-1a of the folder: short enough for sun_path, the same for every copy.
  uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : settings.lexically_normal().string()) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return name + "-" + hex;
}

SingleInstance::SingleInstance(std::filesystem::path lockFile, uid_t user, std::string socket)
    : path_(std::move(lockFile)), socket_(socket.empty() ? socketName(user) : std::move(socket)) {
  if (path_.empty())
    bindSocket(user);
  else
    this->lockFile(user);
}

void SingleInstance::lockFile(uid_t user) {
  // Never through a link: whoever planted it chooses what we would create or lock.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  std::string unusable;
  struct stat st {};
  if (fd_ < 0) {
    unusable = "cannot open " + path_.string() + " (" + std::strerror(errno) + ")";
  } else if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user) {
    unusable = path_.string() + " is not a file of ours";
  } else if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    // The socket too: a copy started without a usable runtime folder holds only
    // that one, and finds us there (or we find it).
    socketFd_ = listenOn();
    acquired_ = socketFd_ >= 0 || errno != EADDRINUSE || holder() != std::optional<uid_t>(user);
    return;
  } else if (errno == EWOULDBLOCK) {
    return;
  } else {
    unusable = "cannot lock " + path_.string() + " (" + std::strerror(errno) + ")";
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Never "not checking": two copies would overwrite each other's game.
  log("single instance: " + unusable + "; using @" + socket_ + " instead");
  bindSocket(user);
}

int SingleInstance::listenOn() const {
  socklen_t length = 0;
  const sockaddr_un address = abstractAddress(socket_, length);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      ::listen(fd, 4) == 0)
    return fd;
  const int saved = errno;
  if (fd >= 0) ::close(fd);
  errno = saved;
  return -1;
}

std::optional<uid_t> SingleInstance::holder() const {
  socklen_t length = 0;
  const sockaddr_un address = abstractAddress(socket_, length);
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  const bool known = probe >= 0 &&
                     ::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0;
  if (probe >= 0) ::close(probe);
  if (!known) return std::nullopt;
  return peer.uid;
}

void SingleInstance::bindSocket(uid_t user) {
  fd_ = listenOn();
  acquired_ = true;
  if (fd_ >= 0) return;
  const int bindError = errno;
  if (bindError != EADDRINUSE) {
    log("single instance: cannot bind @" + socket_ + " (" + std::strerror(bindError) +
        "); not checking for another copy");
    return;
  }
  // Taken: ours only when the holder runs as the same user. Anyone may bind any
  // abstract name, so another user's socket must not keep us from starting.
  const std::optional<uid_t> peer = holder();
  if (peer == user) {
    acquired_ = false;
    return;
  }
  log("single instance: @" + socket_ + " is held by " +
      (peer ? "user " + std::to_string(*peer) : std::string("someone we cannot ask")) +
      ", not by us; not checking for another copy");
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
  if (socketFd_ >= 0) ::close(socketFd_);
}

}  // namespace pg
