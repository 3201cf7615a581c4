/*
 * Formats instants as local dates and counts seconds from the 2001 reference date. LocalDates::at
 * answers from its cached range of seconds when it can; otherwise it converts the instant, then
 * widens the range to the whole day if that checks out.
 */
#include "platform/time/calendar.h"

#include <cstdio>
#include <ctime>

namespace pg {

namespace {

std::string dateOf(const std::tm& tm) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

}  // namespace

std::string localDate(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&t, &tm);
  return dateOf(tm);
}

const std::string& LocalDates::at(std::chrono::system_clock::time_point at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  if (t >= from_ && t < to_) return date_;
  std::tm tm{};
  localtime_r(&t, &tm);
  date_ = dateOf(tm);
  // One second is the fallback range, set first so that each early return below leaves date_ and
  // its range in step.
  from_ = t;
  to_ = t + 1;
  // The whole day, where its offset from UTC holds from midnight to midnight: then
  // every second between is on the same date.
  std::tm start = tm;
  start.tm_hour = start.tm_min = start.tm_sec = 0;
  // -1 makes mktime work out for itself whether daylight saving holds at that midnight.
  start.tm_isdst = -1;
  std::tm end = start;
  // mktime carries the overflow, so 32 January becomes 1 February.
  end.tm_mday += 1;
  const std::time_t a = std::mktime(&start), b = std::mktime(&end);
  if (a == std::time_t(-1) || b == std::time_t(-1) || a > t || b <= t) return date_;
  const std::time_t last = b - 1;
  std::tm first{}, final{};
  localtime_r(&a, &first);
  localtime_r(&last, &final);
  if (first.tm_gmtoff == tm.tm_gmtoff && final.tm_gmtoff == tm.tm_gmtoff && sameDay(first, tm) &&
      sameDay(final, tm)) {
    from_ = a;
    to_ = b;
  }
  return date_;
}

double secondsSinceReferenceDate(std::chrono::system_clock::time_point at) {
  // 11323 days of 86400 seconds.
  constexpr double kUnixToReference = 978307200.0;
  return std::chrono::duration<double>(at.time_since_epoch()).count() - kUnixToReference;
}

}  // namespace pg
