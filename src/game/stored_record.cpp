/*
 * Checks numbers read from stored JSON, with helpers for totals, log lines and addition.
 * StoredRecord's error is sticky: each read goes through field, which returns null once fail has
 * recorded a problem, so later reads give their lower bound. A caller can read a whole record and
 * test ok once at the end, but must test it, because a lower bound is also a valid value. The
 * record is held by reference and has to outlive its reader.
 */
#include "game/stored_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/defaults/defaults.h"
#include "platform/log/log.h"

namespace pg {
namespace {
constexpr double kNoise = 1e-6;
}

StoredRecord::StoredRecord(const nlohmann::json& record) : record_(record) {
  if (!record_.is_object()) fail("not an object");
}

void StoredRecord::fail(std::string problem) {
  if (problem_.empty()) problem_ = std::move(problem);
}

const nlohmann::json* StoredRecord::field(const char* key) {
  if (!ok()) return nullptr;
  auto it = record_.find(key);
  if (it == record_.end()) {
    fail(std::string("no \"") + key + "\"");
    return nullptr;
  }
  return &*it;
}

int64_t StoredRecord::integer(const char* key, int64_t lo, int64_t hi) {
  const nlohmann::json* v = field(key);
  if (v == nullptr) return lo;
  const std::optional<int64_t> i = storedInteger(*v);
  if (!i) {
    fail(std::string("\"") + key + "\" is not an integer");
    return lo;
  }
  if (*i < lo || *i > hi) {
    fail(std::string(key) + " " + std::to_string(*i) + " outside " + std::to_string(lo) + "..." +
         std::to_string(hi));
    return lo;
  }
  return *i;
}

double StoredRecord::number(const char* key, double lo, double hi) {
  const nlohmann::json* v = field(key);
  if (v == nullptr) return lo;
  if (!v->is_number()) {
    fail(std::string("\"") + key + "\" is not a number");
    return lo;
  }
  const double d = v->get<double>();
  // NaN would pass both comparisons, so finiteness is tested separately. With bounds 0...1,
  // 1.0000005 gets through and is returned as 1, while 1.00001 is a problem.
  if (!std::isfinite(d) || d < lo - kNoise || d > hi + kNoise) {
    fail(std::string(key) + " " + describeNumber(d) + " outside " + describeNumber(lo) + "..." +
         describeNumber(hi));
    return lo;
  }
  return d < lo ? lo : (d > hi ? hi : d);
}

float StoredRecord::single(const char* key, float lo, float hi) {
  // The bounds as the 32-bit values the game itself draws against.
  return float(number(key, double(lo), double(hi)));
}

std::optional<int64_t> storedInteger(const nlohmann::json& value) {
  // Unsigned values also count as integers in this library, so they come first; the signed branch
  // below would turn one above the int64 maximum negative.
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return int64_t(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

int64_t storedTotal(const Defaults& defaults, const char* key, const char* who) {
  const auto& all = defaults.all();
  auto it = all.find(key);
  if (it == all.end()) return 0;
  if (auto i = storedInteger(*it)) return *i;
  if (it->is_number()) {
    const double d = it->get<double>();
    // Fractions are refused, not rounded: 12.5 reads as 0. The 9.0e18 limit lies below the int64
    // maximum of about 9.22e18, which keeps the cast in range.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18) return int64_t(d);
  }
  log(std::string(who) + ": stored \"" + key + "\" " + it->dump() +
      " is not an integer; reading 0");
  return 0;
}

// One log line for all repairs of a record, however many there were.
void reportRepairs(const std::string& who, const std::vector<std::string>& repairs) {
  if (repairs.empty()) return;
  std::string line = who + " repaired: ";
  // Nine repairs give six spelled out and "; and 3 more".
  const size_t shown = std::min<size_t>(repairs.size(), 6);
  for (size_t i = 0; i < shown; ++i) line += (i ? "; " : "") + repairs[i];
  if (repairs.size() > shown) line += "; and " + std::to_string(repairs.size() - shown) + " more";
  log(line);
}

std::string describeNumber(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", value);
  return buf;
}

int64_t addSaturating(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which end
  // was passed.
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace pg
