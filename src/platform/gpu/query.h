#pragma once
#include <epoxy/gl.h>

#include <optional>

#include "platform/gpu/handles.h"

namespace pg::gpu {

// A GL_TIME_ELAPSED timer query measuring the GPU time of the commands between begin()
// and end(). The result is fetched without waiting: poll() answers nothing until the
// GPU has finished, so a frame never stalls on its own measurement.
class Query {
 public:
  enum class State { idle, running, pending };

  // An idle query; invalid (begin() always false) when the device is not ok.
  static Query timeElapsed(Device& device);
  Query() = default;

  bool valid() const { return bool(handle_); }
  State state() const { return state_; }

  // False when invalid, not idle, or another timer query is running on the context
  // (GL allows only one at a time).
  bool begin();
  // Ends a running query; it becomes pending.
  void end();
  // Seconds of GPU time once the result of a pending query is available (the query is
  // then idle again); nothing otherwise. A result above kMaxPlausibleSeconds is a driver
  // fault (llvmpipe gives its uptime for queries begun on an empty framebuffer) and is
  // dropped: the query goes idle and answers nothing.
  std::optional<double> poll();

  static constexpr double kMaxPlausibleSeconds = 10.0;

 private:
  GlObject<&detail::deleteQuery> handle_;
  State state_ = State::idle;
};

}  // namespace pg::gpu
