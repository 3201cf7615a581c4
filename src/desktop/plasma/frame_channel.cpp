/*
 * Carries fixed-size messages and file descriptors between processes over a Unix socket, and wraps
 * the shared memory behind those descriptors. One side listens at the path from socketPath and the
 * other connects; peerIsSelf can then check who is at the far end. A buffer is created sealed and
 * mapped for writing on one side, and on the other mapped read-only after its seals and size have
 * been checked. Most failures come back as an empty result with the cause in `why`.
 */
#include "desktop/plasma/frame_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace pg::plasma {

namespace {

std::string errnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool fillAddress(const std::string& path, sockaddr_un& addr, std::string& why) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Equal length is refused too, as the terminating zero needs a place: with Linux's 108 bytes, a
  // path of 107 characters fits and one of 108 does not.
  if (path.size() >= sizeof addr.sun_path) {
    why = "socket path too long: " + path;
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

Fd newSocket(std::string& why) {
  // SOCK_SEQPACKET keeps message boundaries, so one receive yields one whole message and no
  // reassembly is needed.
  Fd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd) why = errnoText("socket");
  return fd;
}

bool setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

void Fd::reset(int fd) {
  // The held descriptor is closed first, so `fd` must not be that same one.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

std::string socketPath(const char* runtimeDir, std::string& why) {
  if (!runtimeDir || runtimeDir[0] != '/') {
    why = "XDG_RUNTIME_DIR is not set to an absolute path";
    return {};
  }
  struct stat st {};
  if (stat(runtimeDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = std::string("XDG_RUNTIME_DIR is not a folder: ") + runtimeDir;
    return {};
  }
  // Any permission for group or others is refused: 0700 & 077 is 0 and passes, 0750 & 077 is 050
  // and does not.
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    why = std::string("XDG_RUNTIME_DIR is not private to this user: ") + runtimeDir;
    return {};
  }
  return std::string(runtimeDir) + "/" + kSocketName;
}

Fd listenAt(const std::string& path, std::string& why) {
  sockaddr_un addr;
  if (!fillAddress(path, addr, why)) return {};
  struct stat st {};
  // lstat does not follow links, so a symbolic link at the path counts as "not a socket" and is
  // left alone.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      why = "not a socket, left alone: " + path;
      return {};
    }
    std::string ignored;
    // A socket file outlives the process that bound it. An answer to this trial connection means a
    // live server; without one the file is taken as a leftover and removed, since bind fails on an
    // existing path. A live server sees a connection that closes at once.
    if (Fd probe = connectTo(path, ignored)) {
      why = "another process serves " + path;
      return {};
    }
    unlink(path.c_str());
  }
  Fd fd = newSocket(why);
  if (!fd) return {};
  // Only this user may connect, whatever the folder allows.
  const mode_t old = umask(0177);
  const int bound = bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // The mask 0177 turns 0777 into 0600 for the socket file. It applies to the whole process, so it
  // is put back before bind's result is looked at; umask leaves errno alone, so the message below
  // still tells bind's error.
  umask(old);
  if (bound != 0) {
    why = errnoText("bind");
    return {};
  }
  if (listen(fd.get(), 8) != 0 || !setNonBlocking(fd.get())) {
    why = errnoText("listen");
    return {};
  }
  return fd;
}

Fd connectTo(const std::string& path, std::string& why) {
  sockaddr_un addr;
  if (!fillAddress(path, addr, why)) return {};
  Fd fd = newSocket(why);
  if (!fd) return {};
  // Connecting while the socket still blocks means the outcome is known on return; only afterwards
  // is it made non-blocking.
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    why = errnoText("connect");
    return {};
  }
  if (!setNonBlocking(fd.get())) {
    why = errnoText("fcntl");
    return {};
  }
  return fd;
}

bool peerIsSelf(int fd, std::string& why) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The kernel recorded these credentials when the connection was made; the peer does not state
  // them itself.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    why = errnoText("SO_PEERCRED");
    return false;
  }
  if (cred.uid != geteuid()) {
    why = "peer runs as uid " + std::to_string(cred.uid);
    return false;
  }
  return true;
}

// The receiver gets duplicates of the descriptors, so the caller still owns `fds` and closes them.
// A full queue gives false instead of waiting, and a peer that has gone gives false instead of a
// SIGPIPE.
bool sendMessage(int fd, const Message& m, const int* fds, int fdCount) {
  iovec iov{const_cast<Message*>(&m), sizeof m};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kBufferCount)] = {};
  if (fdCount > 0) {
    if (fdCount > kBufferCount) return false;
    msg.msg_control = control;
    // CMSG_SPACE counts the padding after the data, CMSG_LEN does not. For one descriptor on
    // 64-bit Linux that is 24 bytes here and 20 in cmsg_len.
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
    std::memcpy(CMSG_DATA(c), fds, sizeof(int) * fdCount);
  }
  return sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(sizeof m);
}

Received receiveMessage(int fd, Message& m, Fd (&fds)[kBufferCount], std::string& why) {
  // Closes whatever an earlier message left, so a caller must have moved out the descriptors it
  // wants to keep.
  for (Fd& f : fds) f.reset();
  // Room for more descriptors than allowed, so extra ones arrive and get closed
  // instead of truncating the control data.
  constexpr int kRoom = kBufferCount + 6;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRoom)];
  iovec iov{&m, sizeof m};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // MSG_CMSG_CLOEXEC marks the descriptors as they arrive, leaving no moment in which a child
  // process could inherit them.
  const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return Received::kNone;
    why = errnoText("recvmsg");
    return Received::kClosed;
  }
  // An orderly end is no error, so `why` stays as it was.
  if (n == 0) return Received::kClosed;
  int count = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The header's length is taken off first: on 64-bit Linux a cmsg_len of 28 leaves 12 bytes,
    // which is 3 descriptors.
    const size_t got = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < got; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (count < kBufferCount)
        fds[count].reset(received);
      else
        close(received);
      // Counted even when the descriptor was closed as surplus, so checkMessage sees how many were
      // really sent.
      ++count;
    }
  }
  if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
    why = "message truncated";
    return Received::kInvalid;
  }
  if (const char* bad = checkMessage(m, size_t(n), count)) {
    why = bad;
    for (Fd& f : fds) f.reset();
    return Received::kInvalid;
  }
  return Received::kMessage;
}

SharedBuffer::~SharedBuffer() {
  unmap();
}

SharedBuffer::SharedBuffer(SharedBuffer&& o) noexcept
    : fd_(std::move(o.fd_)), data_(o.data_), size_(o.size_) {
  // The source must forget the mapping, or both destructors would unmap it.
  o.data_ = nullptr;
  o.size_ = 0;
}

SharedBuffer& SharedBuffer::operator=(SharedBuffer&& o) noexcept {
  // Without this test, assigning a buffer to itself would unmap the memory it goes on pointing to.
  if (this != &o) {
    unmap();
    fd_ = std::move(o.fd_);
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

void SharedBuffer::unmap() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

// Takes `fd` over in either case: on success the buffer holds it, on failure it is closed as the
// parameter goes away.
SharedBuffer SharedBuffer::adopt(Fd fd, size_t bytes, int protection, std::string& why) {
  SharedBuffer b;
  void* p = mmap(nullptr, bytes, protection, MAP_SHARED, fd.get(), 0);
  if (p == MAP_FAILED) {
    why = errnoText("mmap");
    return b;
  }
  b.fd_ = std::move(fd);
  b.data_ = static_cast<uint8_t*>(p);
  b.size_ = bytes;
  return b;
}

SharedBuffer SharedBuffer::create(size_t bytes, std::string& why) {
  SharedBuffer b;
  Fd fd(memfd_create("pellory-garden-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) {
    why = errnoText("memfd_create");
    return b;
  }
  // The size has to be set first, since the seals then fix it in both directions. F_SEAL_SEAL
  // keeps further seals from being added, so nobody can later seal the buffer against the writes
  // it is made for.
  if (ftruncate(fd.get(), off_t(bytes)) != 0 ||
      fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    why = errnoText("sealing the frame buffer");
    return b;
  }
  return adopt(std::move(fd), bytes, PROT_READ | PROT_WRITE, why);
}

SharedBuffer SharedBuffer::map(Fd fd, size_t bytes, std::string& why) {
  SharedBuffer b;
  // Without these seals the sender could shrink the file under the mapping and
  // the reader would die of SIGBUS.
  const int seals = fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) {
    why = "frame buffer is not sealed against shrinking";
    return b;
  }
  struct stat st {};
  // Checked after the seal, so the size found here cannot drop later. A file larger than `bytes`
  // is accepted; zero is refused, as mmap cannot map an empty range.
  if (fstat(fd.get(), &st) != 0 || st.st_size < 0 || size_t(st.st_size) < bytes || bytes == 0) {
    why = "frame buffer smaller than its frames";
    return b;
  }
  return adopt(std::move(fd), bytes, PROT_READ, why);
}

}  // namespace pg::plasma
