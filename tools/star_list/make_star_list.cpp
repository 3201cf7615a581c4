// Writes resources/stars.txt from the Hipparcos/Tycho-derived star table of the
// Debian package kstars-data (/usr/share/kstars/stars.dat): one line per star
// brighter than or equal to magnitude 6.0, "ra dec mag temp" with right ascension
// and declination in degrees (J2000), visual magnitude and an effective
// temperature in kelvin from B−V by Ballesteros (2012). See tools/star_list/README.md.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr double kMagnitudeLimit = 6.0;

// Ballesteros, "New insights into black bodies", EPL 97 (2012) 34008, eq. 14.
double temperatureFromBV(double bv) {
  return 4600.0 * (1.0 / (0.92 * bv + 1.7) + 1.0 / (0.92 * bv + 0.62));
}

std::optional<double> number(const std::string& line, size_t at, size_t length) {
  if (line.size() < at + length) return std::nullopt;
  const std::string piece = line.substr(at, length);
  char* end = nullptr;
  const double v = std::strtod(piece.c_str(), &end);
  if (end == piece.c_str() || !std::isfinite(v)) return std::nullopt;
  return v;
}

struct Row {
  double ra = 0, dec = 0, mag = 0, bv = 0;
};

// Fixed columns: RA hhmmss.ss (0..8), Dec ±ddmmss.s (10..18), proper motions and
// parallax, magnitude (46..50), B−V (51..55), spectral type.
std::optional<Row> parseRow(const std::string& line) {
  if (line.empty() || line[0] == '#') return std::nullopt;
  const auto h = number(line, 0, 2), m = number(line, 2, 2), s = number(line, 4, 5);
  const auto dd = number(line, 11, 2), dm = number(line, 13, 2), ds = number(line, 15, 4);
  const auto mag = number(line, 46, 5), bv = number(line, 51, 5);
  if (!h || !m || !s || !dd || !dm || !ds || !mag || !bv || line.size() < 11) return std::nullopt;
  if (line[10] != '+' && line[10] != '-') return std::nullopt;
  Row r;
  r.ra = (*h + *m / 60.0 + *s / 3600.0) * 15.0;
  r.dec = (*dd + *dm / 60.0 + *ds / 3600.0) * (line[10] == '-' ? -1.0 : 1.0);
  r.mag = *mag;
  r.bv = *bv;
  if (r.ra < 0 || r.ra >= 360 || std::abs(r.dec) > 90) return std::nullopt;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string in = argc > 1 ? argv[1] : "/usr/share/kstars/stars.dat";
  std::ifstream file(in);
  if (!file) {
    std::cerr << "cannot read " << in << " (apt-get install kstars-data)\n";
    return 1;
  }
  std::FILE* out = argc > 2 ? std::fopen(argv[2], "w") : stdout;
  if (out == nullptr) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  std::string line;
  int kept = 0, bad = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto row = parseRow(line);
    if (!row) {
      bad++;
      continue;
    }
    if (row->mag > kMagnitudeLimit) continue;
    std::fprintf(out, "%.5f %.5f %.2f %.0f\n", row->ra, row->dec, row->mag,
                 temperatureFromBV(row->bv));
    kept++;
  }
  if (out != stdout) std::fclose(out);
  std::cerr << kept << " stars written, " << bad << " lines not understood\n";
  return kept > 0 ? 0 : 1;
}
