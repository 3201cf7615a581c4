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

  // An idle query; invalid (begin() always false) without a GPU context.
  static Query timeElapsed();
  Query() = default;

  bool valid() const { return bool(handle_); }
  State state() const { return state_; }

  // False when invalid, not idle, or another timer query is running on the context
  // (GL allows only one at a time).
  bool begin();
  // Ends a running query; it becomes pending.
  void end();
  // Seconds of GPU time once the result of a pending query is available (the query is
  // then idle again); nothing otherwise.
  std::optional<double> poll();

 private:
  GlObject<&detail::deleteQuery> handle_;
  State state_ = State::idle;
};

}  // namespace pg::gpu
