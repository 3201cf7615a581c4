#pragma once
#include <filesystem>
#include <string_view>
#include <vector>

#include "scenes/stars/sky_math.h"

namespace pg::sky {

// What reading a star list found: the stars of magnitude up to `magLimit`, in the
// list's order, and how many lines were not star lines at all.
struct StarList {
  std::vector<Star> stars;
  int badLines = 0;      // not exactly four numbers
  int firstBadLine = 0;  // 1-based; 0 when every line was good
};

// One star per line, "ra dec mag temp" separated by spaces; lines end in LF. A
// line ending in CR LF does not end there: the CR LF stays inside the line, so
// such a file yields no stars. Pieces that are not decimal numbers are skipped;
// a line of exactly four numbers is a star when its magnitude is at most 5.5.
StarList parseStarList(std::string_view text);

// The list at `path`; unreadable gives an empty list and one log line, and so
// does a list with bad lines (one line for all of them).
std::vector<Star> readStarList(const std::filesystem::path& path);

// The stars built into the program, read once.
const std::vector<Star>& catalog();

}  // namespace pg::sky
