#pragma once
#include <optional>
#include <string>

namespace pg {

// The whole of `s` as a finite decimal number, or none.
std::optional<double> parseNumber(const std::string& s);

}  // namespace pg
