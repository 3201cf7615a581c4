/*
 * Passes frame buffers between the render thread and the main thread by changing one atomic state
 * per buffer. The main thread makes and publishes a set; the render thread claims a free buffer
 * and finishes it, or reports a skip; the main thread then takes what is ready and frees it when
 * the plugin is done. Each call works on the one set it loaded or was handed, so publishing a new
 * set midway does not mix the two.
 */
#include "desktop/plasma/frame_exchange.h"

#include <algorithm>

namespace pg::plasma {

FrameExchange::FrameExchange(std::function<void()> frameReady)
    : frameReady_(std::move(frameReady)) {}

std::shared_ptr<FrameExchange::Buffers> FrameExchange::make(int width, int height,
                                                            std::string& why) {
  PG_CHECK_THREAD(mainThread_);
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    why = "frame size out of range";
    return nullptr;
  }
  auto set = std::make_shared<Buffers>();
  // The first set gets 1, and a failed make still uses up its number, so a Release for an earlier
  // set does not match a later one.
  set->generation = ++generation_;
  set->width = width;
  set->height = height;
  set->stride = uint32_t(width) * 4;
  for (SharedBuffer& memory : set->memory) {
    // For 1920 x 1080 the stride is 7680 and each buffer 8294400 bytes.
    memory = SharedBuffer::create(size_t(set->stride) * size_t(height), why);
    if (!memory) return nullptr;
  }
  return set;
}

void FrameExchange::publish(std::shared_ptr<Buffers> set) {
  PG_CHECK_THREAD(mainThread_);
  current_.store(std::move(set));
}

std::vector<int> FrameExchange::takeReady() {
  PG_CHECK_THREAD(mainThread_);
  std::vector<int> ready;
  const std::shared_ptr<Buffers> set = current_.load();
  if (!set) return ready;
  for (int i = 0; i < kBufferCount; ++i) {
    uint8_t expected = kReady;
    if (set->states[i].compare_exchange_strong(expected, kHeld)) ready.push_back(i);
  }
  // Index order is not age: with serial 5 in buffer 0 and 4 in buffer 1, the result is {1, 0}.
  std::sort(ready.begin(), ready.end(),
            [&](int a, int b) { return set->serials[a].load() < set->serials[b].load(); });
  return ready;
}

bool FrameExchange::release(uint32_t generation, uint32_t index) {
  PG_CHECK_THREAD(mainThread_);
  const std::shared_ptr<Buffers> set = current_.load();
  if (!set || set->generation != generation || index >= uint32_t(kBufferCount)) return false;
  // Only a held buffer can be freed, so a repeated Release returns false and cannot free one being
  // written.
  uint8_t expected = kHeld;
  if (!set->states[index].compare_exchange_strong(expected, kFree)) return false;
  starved_.store(false);
  return true;
}

void FrameExchange::releaseAll() {
  PG_CHECK_THREAD(mainThread_);
  const std::shared_ptr<Buffers> set = current_.load();
  if (!set) return;
  for (auto& state : set->states) {
    uint8_t expected = kHeld;
    state.compare_exchange_strong(expected, kFree);
  }
}

FrameExchange::Claim FrameExchange::claim() {
  Claim c;
  c.set = current_.load();
  if (!c.set) return c;
  for (int i = 0; i < kBufferCount; ++i) {
    uint8_t expected = kFree;
    if (c.set->states[i].compare_exchange_strong(expected, kWriting)) {
      c.index = i;
      return c;
    }
  }
  return c;
}

void FrameExchange::skip() {
  // Set before the callback, so that the main thread finds starved() true and keeps the next frame
  // waiting.
  starved_.store(true);
  if (frameReady_) frameReady_();
}

void FrameExchange::finish(const Claim& claim) {
  if (!claim) return;
  starved_.store(false);
  // The serial goes in before the state: once takeReady sees kReady, the serial it sorts by is
  // already there.
  claim.set->serials[claim.index].store(++serial_);
  claim.set->states[claim.index].store(kReady);
  if (frameReady_) frameReady_();
}

}  // namespace pg::plasma
