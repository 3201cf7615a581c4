#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/plasma/frame_channel.h"
#include "platform/thread/thread_checker.h"

namespace pg::plasma {

// The two shared buffers of one plugin connection, passed between the render
// thread, which draws into a free one, and the main thread, which tells the
// plugin and hears back when the plugin is done with it. Each buffer's state
// moves with atomic exchanges only, so neither thread ever waits for the other:
//
//   free ──render: claim──▶ writing ──render: finish──▶ ready
//     ▲                                                  │ main: takeReady (Frame sent)
//     └──────────── main: release (Release heard) ◀── held
//
// A new size (or a new plugin) means a new set; a set being written or held
// keeps its pages alive through its shared_ptr until both sides let go.
class FrameExchange {
 public:
  enum State : uint8_t { kFree, kWriting, kReady, kHeld };
  struct Buffers {
    uint32_t generation = 0;
    int width = 0, height = 0;  // pixels
    uint32_t stride = 0;
    std::array<SharedBuffer, kBufferCount> memory;
    std::array<std::atomic<uint8_t>, kBufferCount> states{};
    std::array<std::atomic<uint64_t>, kBufferCount> serials{};
  };
  struct Claim {
    std::shared_ptr<Buffers> set;
    int index = -1;
    explicit operator bool() const { return set && index >= 0; }
  };

  // `frameReady` is called on the render thread after each finished frame; it
  // must only post to the main thread.
  explicit FrameExchange(std::function<void()> frameReady);

  // Main thread: two new sealed buffers of `width` x `height` pixels; null (and
  // `why`) when they cannot be made. Not yet in use until published.
  std::shared_ptr<Buffers> make(int width, int height, std::string& why);
  void publish(std::shared_ptr<Buffers> set);
  // The set frames go into now (either thread); null before the first.
  std::shared_ptr<Buffers> current() const { return current_.load(); }
  // Main thread: the buffers finished since the last call, oldest first, now held
  // by the plugin.
  std::vector<int> takeReady();
  // Main thread: the plugin is done with a buffer of that generation.
  bool release(uint32_t generation, uint32_t index);
  // Main thread: the plugin let go of everything (it went away).
  void releaseAll();

  // Render thread: a free buffer of the current set, or none while the plugin
  // holds both (that frame is skipped, never waited for).
  Claim claim();
  void finish(const Claim& claim);
  // Render thread: a frame found no free buffer (it is carried by the next one).
  void skip();
  // Main thread: the last frame found no free buffer, and none was freed since.
  bool starved() const { return starved_.load(); }
  uint64_t framesFinished() const { return serial_.load(); }

 private:
  std::function<void()> frameReady_;
  std::atomic<std::shared_ptr<Buffers>> current_;
  std::atomic<uint64_t> serial_ = 0;
  std::atomic<bool> starved_ = false;
  uint32_t generation_ = 0;  // main thread
  ThreadChecker mainThread_;
};

}  // namespace pg::plasma
