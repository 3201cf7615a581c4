/*
 * Converts system-clock times to a local date string and to seconds from the 2001 reference date.
 */
#include "platform/time/calendar.h"

#include <cstdio>
#include <ctime>

namespace pg {

std::string localDate(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

double secondsSinceReferenceDate(std::chrono::system_clock::time_point at) {
  // The 11323 days from 1970 to 2001, in seconds; earlier times come out negative.
  constexpr double kUnixToReference = 978307200.0;
  return std::chrono::duration<double>(at.time_since_epoch()).count() - kUnixToReference;
}

}  // namespace pg
