#include "platform/log/log.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <string>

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

// Whatever a logged value holds (a stored key, a D-Bus argument), one call is one
// line: control characters are written as \xNN so none can start a forged one.
std::string escaped(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}
}  // namespace

void log(std::string_view raw) {
  const std::string text = escaped(raw);
  const std::string_view line = text;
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
