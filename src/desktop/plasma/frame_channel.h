#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/plasma/frame_protocol.h"

// The POSIX side of the frame channel, shared by the program and the Plasma
// plugin: the socket in the user's private runtime folder, peers checked by uid,
// messages with descriptors, and the shared-memory frame buffers. No Qt.
namespace pg::plasma {

// A descriptor closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The socket's path when `runtimeDir` is a folder of this user's that nobody else
// may enter; empty, with the reason in `why`, otherwise.
std::string socketPath(const char* runtimeDir, std::string& why);

// The program's listening socket (non-blocking). A stale socket file is replaced;
// one another process still answers on is left alone (empty Fd, `why` says so).
Fd listenAt(const std::string& path, std::string& why);
// The plugin's connection (non-blocking once connected).
Fd connectTo(const std::string& path, std::string& why);
// The accepted or connected peer runs as this user (SO_PEERCRED).
bool peerIsSelf(int fd, std::string& why);

// Sends one message with `fdCount` descriptors; false when the peer is gone or its
// queue is full (never blocks).
bool sendMessage(int fd, const Message& m, const int* fds = nullptr, int fdCount = 0);

enum class Received { kMessage, kNone, kClosed, kInvalid };
// Reads one message without blocking. kMessage: `m` passed checkMessage and
// `fds` holds what came with it. kInvalid: `why` says what was wrong (the peer
// should be dropped). Descriptors beyond what the message may carry are closed.
Received receiveMessage(int fd, Message& m, Fd (&fds)[kBufferCount], std::string& why);

// Reads what is waiting, at most `max` messages, handing each to `handle(m, fds)`
// until it returns false. kNone: all was read. kClosed or kInvalid (`why` says
// what): the peer is to be dropped. kMessage: `handle` stopped, or `max` came.
template <class Handle>
Received readWaiting(int fd, Handle&& handle, std::string& why, int max = 64) {
  for (int i = 0; i < max; ++i) {
    Message m;
    Fd fds[kBufferCount];
    const Received r = receiveMessage(fd, m, fds, why);
    if (r != Received::kMessage) return r;
    if (!handle(m, fds)) return Received::kMessage;
  }
  return Received::kMessage;
}

// One frame buffer in shared memory: the program makes it (a sealed memfd of a
// fixed size), the plugin maps what it was sent, read-only.
class SharedBuffer {
 public:
  SharedBuffer() = default;
  ~SharedBuffer();
  SharedBuffer(SharedBuffer&& o) noexcept;
  SharedBuffer& operator=(SharedBuffer&& o) noexcept;
  SharedBuffer(const SharedBuffer&) = delete;
  SharedBuffer& operator=(const SharedBuffer&) = delete;

  // A writable buffer of `bytes`, sealed against resizing so the peer's mapping
  // can never lose its pages; empty on failure (`why`).
  static SharedBuffer create(size_t bytes, std::string& why);
  // Maps `fd` read-only when it is a sealed memfd of at least `bytes`; takes the
  // descriptor either way.
  static SharedBuffer map(Fd fd, size_t bytes, std::string& why);

  explicit operator bool() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  int fd() const { return fd_.get(); }

 private:
  static SharedBuffer adopt(Fd fd, size_t bytes, int protection, std::string& why);
  void unmap();
  Fd fd_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace pg::plasma
