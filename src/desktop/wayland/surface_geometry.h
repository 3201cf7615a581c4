#pragma once
#include <atomic>
#include <cstdint>

namespace pg {

// What size a wallpaper surface's buffers are drawn at, and the configure that asked for
// it, handed from the main thread (which hears configure and scale events) to the
// render thread (which acknowledges the configure and resizes the EGL window right
// before it draws and commits). A sequence lock: neither side waits.
class SurfaceGeometry {
 public:
  struct Value {
    int bufferWidth = 0;  // pixels
    int bufferHeight = 0;
    int bufferScale = 1;  // wl_surface's integer scale; 1 with a viewport
    int viewWidth = 0;    // the viewport's destination, logical; 0 without one
    int viewHeight = 0;
    uint32_t configureSerial = 0;  // its role's last configure; 0 before one
    bool operator==(const Value&) const = default;
  };

  // Main thread only.
  void set(const Value& v) {
    sequence_.fetch_add(1, std::memory_order_acq_rel);  // odd: writing
    bufferWidth_.store(v.bufferWidth, std::memory_order_release);
    bufferHeight_.store(v.bufferHeight, std::memory_order_release);
    bufferScale_.store(v.bufferScale, std::memory_order_release);
    viewWidth_.store(v.viewWidth, std::memory_order_release);
    viewHeight_.store(v.viewHeight, std::memory_order_release);
    configureSerial_.store(v.configureSerial, std::memory_order_release);
    sequence_.fetch_add(1, std::memory_order_release);
  }

  // Any thread; a read that overlapped a write is taken again.
  Value get() const {
    for (;;) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      Value v;
      // Acquire loads keep the second look at the sequence after them; a value
      // from a write in progress comes with that write's odd count or a later one.
      v.bufferWidth = bufferWidth_.load(std::memory_order_acquire);
      v.bufferHeight = bufferHeight_.load(std::memory_order_acquire);
      v.bufferScale = bufferScale_.load(std::memory_order_acquire);
      v.viewWidth = viewWidth_.load(std::memory_order_acquire);
      v.viewHeight = viewHeight_.load(std::memory_order_acquire);
      v.configureSerial = configureSerial_.load(std::memory_order_acquire);
      if (before % 2 == 0 && sequence_.load(std::memory_order_acquire) == before) return v;
    }
  }

 private:
  std::atomic<uint32_t> sequence_ = 0;
  std::atomic<int> bufferWidth_ = 0, bufferHeight_ = 0, bufferScale_ = 1, viewWidth_ = 0,
                   viewHeight_ = 0;
  std::atomic<uint32_t> configureSerial_ = 0;
};

}  // namespace pg
