/*
 * Takes one GL timer query through a cycle of idle, running and pending: begin() and end() bracket
 * the measured commands, and poll() later collects the result and makes the query idle again.
 * activeTimeQuery in the device's state is shared by its queries, so a second one cannot begin
 * while one is running.
 */
#include "platform/gpu/query.h"

#include "platform/gpu/device.h"

namespace pg::gpu {

Query Query::timeElapsed(Device& device) {
  Query query;
  if (!device.makeCurrent()) return query;
  GLuint id = 0;
  glGenQueries(1, &id);
  query.handle_ = GlObject<&detail::deleteQuery>(device, id);
  return query;
}

bool Query::begin() {
  if (!valid() || state_ != State::idle) return false;
  auto& state = handle_.device()->state();
  if (state.activeTimeQuery != 0) return false;
  glBeginQuery(GL_TIME_ELAPSED, handle_.id());
  state.activeTimeQuery = handle_.id();
  state_ = State::running;
  return true;
}

void Query::end() {
  if (state_ != State::running) return;
  glEndQuery(GL_TIME_ELAPSED);
  handle_.device()->state().activeTimeQuery = 0;
  state_ = State::pending;
}

std::optional<double> Query::poll() {
  if (state_ != State::pending) return std::nullopt;
  GLint available = GL_FALSE;
  glGetQueryObjectiv(handle_.id(), GL_QUERY_RESULT_AVAILABLE, &available);
  if (available != GL_TRUE) return std::nullopt;
  GLuint64 nanoseconds = 0;
  glGetQueryObjectui64v(handle_.id(), GL_QUERY_RESULT, &nanoseconds);
  // Set before the plausibility test, so a dropped result also leaves the query ready for begin().
  state_ = State::idle;
  double seconds = double(nanoseconds) * 1e-9;
  if (seconds > kMaxPlausibleSeconds) return std::nullopt;
  return seconds;
}

}  // namespace pg::gpu
