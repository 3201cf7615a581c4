#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pg {

class Defaults;

// Reads one stored game record field by field, checking type and bounds, so data
// edited by hand or written by another version can never index outside a table.
// The first problem is kept for the log line; reads after it return the lower bound.
class StoredRecord {
 public:
  explicit StoredRecord(const nlohmann::json& record);

  // A JSON integer within lo...hi.
  int64_t integer(const char* key, int64_t lo, int64_t hi);
  // A finite JSON number within lo...hi. A value past a bound by no more than
  // rounding noise (1e-6) is put on the bound; anything further is a problem.
  double number(const char* key, double lo, double hi);
  float single(const char* key, float lo, float hi);

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  const nlohmann::json* field(const char* key);
  void fail(std::string problem);

  const nlohmann::json& record_;
  std::string problem_;
};

// A JSON integer that fits a signed 64-bit integer.
std::optional<int64_t> storedInteger(const nlohmann::json& value);

// A total such as "gardenPoints": absent reads as 0, a hand-edited 12.0 as 12, and
// anything else as 0 with a log line starting with `who`.
int64_t storedTotal(const Defaults& defaults, const char* key, const char* who);

// One log line, "<who> repaired: ...", for all repairs of a stored record.
void reportRepairs(const std::string& who, const std::vector<std::string>& repairs);

// Short decimal form of a stored number for log lines.
std::string describeNumber(double value);

// Totals and points never wrap, whatever was stored.
int64_t addSaturating(int64_t a, int64_t b);

}  // namespace pg
