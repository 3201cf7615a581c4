/*
 * Decides during construction whether another copy of the same user is running, and keeps one
 * descriptor open as the claim until destruction. A usable path leads to a file lock, an empty one
 * to an abstract socket. In both ways `acquired_` ends false only when the lock is busy or the
 * socket's holder has our user id; every other failure is logged and lets the program start.
 */
#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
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

std::filesystem::path SingleInstance::standardPath() {
  // A relative value is treated like an unset one, which leads to the socket.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return std::filesystem::path(runtime) / "pellory-garden.lock";
  return {};
}

std::string SingleInstance::socketName(uid_t user) {
  return "pellory-garden-" + std::to_string(user);
}

SingleInstance::SingleInstance(std::filesystem::path lockFile, uid_t user)
    : path_(lockFile.empty() ? standardPath() : std::move(lockFile)) {
  if (path_.empty())
    bindSocket(user);
  else
    this->lockFile(user);
}

void SingleInstance::lockFile(uid_t user) {
  // Never through a link: whoever planted it chooses what we would create or lock.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    log("single instance: cannot open " + path_.string() + " (" + std::strerror(errno) +
        "); not checking for another copy");
    acquired_ = true;
    return;
  }
  struct stat st {};
  // Checked on the open descriptor, not on the path, so the file tested is the very one that gets
  // locked.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != user) {
    log("single instance: " + path_.string() +
        " is not a file of ours; not checking for another copy");
    ::close(fd_);
    fd_ = -1;
    acquired_ = true;
    return;
  }
  // Without LOCK_NB a second copy would hang here until the first one ends.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    // A busy lock fails with EWOULDBLOCK and reaches neither branch that sets `acquired_`, so it
    // stays false without a log line.
    acquired_ = true;
  } else if (errno != EWOULDBLOCK) {
    log("single instance: cannot lock " + path_.string() + " (" + std::strerror(errno) +
        "); not checking for another copy");
    acquired_ = true;
  }
}

void SingleInstance::bindSocket(uid_t user) {
  const std::string name = socketName(user);
  socklen_t length = 0;
  const sockaddr_un address = abstractAddress(name, length);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Listening is what lets a later copy connect and ask for the holder's credentials; a socket
  // that is merely bound refuses connections.
  if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
      ::listen(fd_, 4) == 0) {
    acquired_ = true;
    return;
  }
  // Saved at once, because the close below may overwrite errno.
  const int bindError = errno;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Held unless the probe below proves otherwise.
  acquired_ = true;
  if (bindError != EADDRINUSE) {
    log("single instance: cannot bind @" + name + " (" + std::strerror(bindError) +
        "); not checking for another copy");
    return;
  }
  // Taken: ours only when the holder runs as the same user. Anyone may bind any
  // abstract name, so another user's socket must not keep us from starting.
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ucred peer{};
  socklen_t peerLength = sizeof peer;
  const bool known = probe >= 0 &&
                     ::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0;
  if (probe >= 0) ::close(probe);
  // With the name taken and us being user 1000, a peer uid of 1000 means a second copy, while 1001
  // or a failed probe lets us start.
  if (known && peer.uid == user) {
    acquired_ = false;
    return;
  }
  log("single instance: @" + name + " is held by " +
      (known ? "user " + std::to_string(peer.uid) : std::string("someone we cannot ask")) +
      ", not by us; not checking for another copy");
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace pg
