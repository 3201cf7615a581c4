/*
 * Reads star lists from text into Star records, either from a file or from the list embedded in
 * the program. Both ways go through parseStarList, which never fails but counts the lines it
 * rejects, and then through logBad, which reports them once. Only the file can be unreadable; that
 * case is logged and ends in an empty list.
 */
#include "scenes/stars/star_list.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/embed/embedded_file.h"
#include "platform/log/log.h"

namespace pg {
namespace embedded {
extern const EmbeddedFile stars;
}

namespace sky {
namespace {

// A whole piece as a finite decimal number ("1.5", "-3", "+2e1"); anything else,
// hexadecimal and "nan"/"inf" included, is not a number here.
std::optional<double> decimal(std::string_view piece) {
  // from_chars takes no leading plus, so it is removed here; without the second check "+-3" would
  // then pass as −3.
  if (!piece.empty() && piece[0] == '+') {
    piece.remove_prefix(1);
    if (!piece.empty() && piece[0] == '-') return std::nullopt;
  }
  if (piece.empty()) return std::nullopt;
  const char c = piece[0] == '-' && piece.size() > 1 ? piece[1] : piece[0];
  // The first character after a minus must be a digit or a point, which rules out "nan" and "inf"
  // before from_chars could accept them.
  if (!(c >= '0' && c <= '9') && c != '.') return std::nullopt;
  double v = 0;
  const auto [end, ec] =
      std::from_chars(piece.data(), piece.data() + piece.size(), v, std::chars_format::general);
  // The whole piece has to be used up: "0x10" stops after its 0 and is refused, and so is a number
  // too large for a double.
  if (ec != std::errc() || end != piece.data() + piece.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

void logBad(const StarList& list, const std::string& where) {
  if (list.badLines == 0) return;
  log("star list " + where + ": " + std::to_string(list.badLines) +
      " line(s) without exactly four numbers skipped, the first is line " +
      std::to_string(list.firstBadLine));
}

}  // namespace

StarList parseStarList(std::string_view text) {
  StarList out;
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    // A line feed right after a carriage return does not end a line.
    size_t end = start;
    while (end < text.size() && !(text[end] == '\n' && (end == 0 || text[end - 1] != '\r'))) end++;
    const std::string_view line = text.substr(start, end - start);
    // Steps over the line feed; after a last line without one, start passes the end of the text
    // and the loop stops.
    start = end + 1;
    lineNumber++;
    // Empty lines are numbered but are not bad; a line of spaces alone is.
    if (line.empty()) continue;

    double numbers[4];
    int count = 0;
    size_t p = 0;
    while (p < line.size()) {
      while (p < line.size() && line[p] == ' ') p++;
      size_t q = p;
      while (q < line.size() && line[q] != ' ') q++;
      if (q > p) {
        if (const auto v = decimal(line.substr(p, q - p))) {
          // Counting goes on past four so that a longer line is refused, while the array is never
          // written beyond its end.
          if (count < 4) numbers[count] = *v;
          count++;
        }
      }
      p = q;
    }
    if (count != 4) {
      if (out.badLines++ == 0) out.firstBadLine = lineNumber;
      continue;
    }
    // A star too faint to show is dropped without counting as a bad line.
    if (numbers[2] <= magLimit)
      out.stars.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
  }
  return out;
}

std::vector<Star> readStarList(const std::filesystem::path& path) {
  std::error_code ec;
  std::ifstream file;
  // With the error code the check does not throw, and a directory or missing path leaves the file
  // closed.
  if (std::filesystem::is_regular_file(path, ec)) file.open(path, std::ios::binary);
  std::ostringstream text;
  if (file.is_open()) text << file.rdbuf();
  // An empty file passes this test: it sets the failure flag on `text`, not on `file`, and gives
  // no stars and no log line.
  if (!file.is_open() || file.bad()) {
    log("star list " + path.string() + ": cannot be read; the sky shows no stars");
    return {};
  }
  StarList list = parseStarList(text.str());
  logBad(list, path.string());
  return std::move(list.stars);
}

const std::vector<Star>& catalog() {
  // Parsed at the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<Star> stars = [] {
    StarList list = parseStarList(embedded::stars.text);
    logBad(list, std::string(embedded::stars.path));
    return std::move(list.stars);
  }();
  return stars;
}

}  // namespace sky
}  // namespace pg
