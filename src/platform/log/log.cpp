#include "platform/log/log.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>

namespace pg {
namespace {
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
LogSink& sinkRef() {
  static LogSink sink;
  return sink;
}
}  // namespace

void log(std::string_view line) {
  std::lock_guard lock(sinkMutex());
  if (auto& sink = sinkRef()) {
    sink(line);
    return;
  }
  std::fprintf(stderr, "pellory-garden: %.*s\n", int(line.size()), line.data());
  // stderr alone is lost when the app is started by the session; the journal keeps it.
  syslog(LOG_USER | LOG_NOTICE, "%.*s", int(line.size()), line.data());
}

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  std::swap(sinkRef(), sink);
  return sink;
}

}  // namespace pg
