#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// What the program and its Plasma wallpaper plugin say to each other over a
// SOCK_SEQPACKET socket in the user's runtime folder. One fixed-size message per
// packet; the program's frames travel in two shared-memory buffers whose file
// descriptors come with the Buffers message. Built into both sides (the plugin
// against Qt 5), so nothing here may use Qt or the program's libraries.
//
//   plugin                               program
//   State (screen, size, scale, shown) ─▶
//                                      ◀─ Buffers (2 memfds, pixel size, stride)
//                                      ◀─ Frame (buffer i ready)
//   Release (buffer i read)            ─▶
//
// The program writes a buffer only while the plugin does not hold it: from the
// Frame naming it until its Release the buffer is the plugin's.
namespace pg::plasma {

constexpr uint32_t kMagic = 0x31464750;  // "PGF1"
constexpr int kBufferCount = 2;
// The largest side either end accepts, in pixels or logical units.
constexpr int32_t kMaxSide = 16384;
constexpr size_t kScreenNameSize = 64;
// The socket's name inside $XDG_RUNTIME_DIR.
constexpr const char* kSocketName = "pellory-garden-plasma.sock";

// Stop: the program stops serving on purpose (the user's choice); the plugin does
// not start it again.
enum class Kind : uint32_t { kState = 1, kBuffers = 2, kFrame = 3, kRelease = 4, kStop = 5 };

struct Message {
  uint32_t magic = kMagic;
  uint32_t kind = 0;
  // State: the plugin's screen, its logical geometry and scale (in 120ths).
  char screen[kScreenNameSize] = {};
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t scale120 = 120;
  uint32_t shown = 0;
  // Buffers: the frames' size in pixels; RGBA, premultiplied, opaque, rows bottom
  // to top (as GL reads them back).
  uint32_t pixelWidth = 0, pixelHeight = 0, stride = 0;
  // Buffers: counts up each time the buffers are made again. Frame and Release
  // name the buffers they mean, so a Release for old buffers is ignored.
  uint32_t generation = 0;
  // Frame, Release: which buffer.
  uint32_t buffer = 0;
  uint64_t serial = 0;
};
static_assert(sizeof(Message) == 128, "both ends must agree on the message size");

inline Message makeMessage(Kind kind) {
  Message m;
  m.kind = static_cast<uint32_t>(kind);
  return m;
}

// The screen name as a string: up to the first NUL, never past the field.
inline std::string screenName(const Message& m) {
  return std::string(m.screen, strnlen(m.screen, kScreenNameSize));
}
inline void setScreenName(Message& m, const std::string& name) {
  std::memset(m.screen, 0, kScreenNameSize);
  std::memcpy(m.screen, name.data(), std::min(name.size(), kScreenNameSize - 1));
}

// Why a received message cannot be used, or null when it can. `bytes` is what
// arrived, `fds` how many descriptors came with it. Every size the other side
// sends is checked here, before anything is mapped or allocated for it.
inline const char* checkMessage(const Message& m, size_t bytes, int fds) {
  if (bytes != sizeof(Message)) return "wrong size";
  if (m.magic != kMagic) return "wrong magic";
  const bool wantsFds = m.kind == static_cast<uint32_t>(Kind::kBuffers);
  if (fds != (wantsFds ? kBufferCount : 0)) return "wrong number of descriptors";
  switch (static_cast<Kind>(m.kind)) {
    case Kind::kState: {
      if (m.width <= 0 || m.height <= 0 || m.width > kMaxSide || m.height > kMaxSide)
        return "size out of range";
      if (m.x < -kMaxSide || m.x > kMaxSide || m.y < -kMaxSide || m.y > kMaxSide)
        return "position out of range";
      if (m.scale120 < 30 || m.scale120 > 120 * 8) return "scale out of range";
      if (m.shown > 1) return "shown is not a flag";
      if (strnlen(m.screen, kScreenNameSize) == kScreenNameSize) return "screen name unterminated";
      return nullptr;
    }
    case Kind::kBuffers: {
      if (m.pixelWidth == 0 || m.pixelHeight == 0 || m.pixelWidth > uint32_t(kMaxSide) ||
          m.pixelHeight > uint32_t(kMaxSide))
        return "pixel size out of range";
      if (m.stride < m.pixelWidth * 4 || m.stride > uint32_t(kMaxSide) * 4 || m.stride % 4 != 0)
        return "stride out of range";
      return nullptr;
    }
    case Kind::kFrame:
    case Kind::kRelease:
      if (m.buffer >= uint32_t(kBufferCount)) return "no such buffer";
      return nullptr;
    case Kind::kStop:
      return nullptr;
  }
  return "unknown kind";
}

// Bytes one buffer must hold.
inline size_t bufferBytes(const Message& buffers) {
  return size_t(buffers.stride) * buffers.pixelHeight;
}

}  // namespace pg::plasma
